// Prints, as JSON, the provider's resource types with the import format and the read each
// declares, its data sources and the operations its code calls, from the provider's own
// definition: the Go tests and the docs check build their tables of types, import identifiers
// and operations from this instead of keeping copies.
//   {"resources": {"disk": {"import": [{"key": "customer_id", "kind": "attribute",
//     "type": "string"}, ...], "rest_in_last": false, "read": "getDiskInfo"}, ...},
//    "data_sources": ["disk", ...], "operations": ["createDisk", ...]}
// A resource type without a declared format prints "import": null, one without a declared read
// "read": null. Each type also lists the top-level attributes its schema marks Immutable
// ("immutable") and those, nested ones by their paths ("rules.size"), it marks ForceNew
// ("replacing"), for the docs check to hold its pages' flags to, and
// how its create settles when its answer is lost ("lost_create": "look" or "read", null when it
// declares none), for the docs check to hold its page's section to that way's template.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "drelm/create_outcome.h"
#include "drelm/import_state.h"
#include "drelm/operations.h"
#include "drelm/provider.h"

namespace {

std::string_view kindName(drelm::componentKind k) {
  switch (k) {
    case drelm::componentAttribute:
      return "attribute";
    case drelm::componentSkipped:
      return "skipped";
    case drelm::componentID:
      return "id";
    case drelm::componentOptional:
      return "optional";
  }
  return "unknown";
}

std::string_view typeName(sdk::schema::ValueType t) {
  switch (t) {
    case sdk::schema::TypeBool:
      return "bool";
    case sdk::schema::TypeInt:
      return "int";
    case sdk::schema::TypeFloat:
      return "float";
    case sdk::schema::TypeString:
      return "string";
    case sdk::schema::TypeList:
      return "list";
    case sdk::schema::TypeMap:
      return "map";
    case sdk::schema::TypeSet:
      return "set";
    case sdk::schema::TypeInvalid:
      break;
  }
  return "invalid";
}

// Keys and attribute names are identifiers (paths of them): a JSON string of one needs no escapes,
// and any other text is refused rather than printed wrong.
std::string str(std::string_view s) {
  for (char c : s) {
    if (!(c == '_' || c == '-' || c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
          (c >= '0' && c <= '9'))) {
      std::fprintf(stderr, "drelm_provider_types: not an identifier: %.*s\n",
                   static_cast<int>(s.size()), s.data());
      std::exit(1);
    }
  }
  return "\"" + std::string(s) + "\"";
}

// Calls f with each attribute of m and of the blocks nested in it, by its path ("rules.size").
template <class F>
void forEachAttribute(const sdk::schema::SchemaMap& m, const std::string& at, const F& f) {
  for (const auto& [key, s] : m) {
    std::string path = at.empty() ? key : at + "." + key;
    f(path, s);
    if (const auto* block = s.Elem.resource()) forEachAttribute(block->Schema, path, f);
  }
}

}  // namespace

int main() {
  std::string out = "{\"resources\": {";
  const char* sep = "\n  ";
  for (const auto& [key, r] : drelm::SupportedResources()) {
    out += sep + str(key) + ": {";
    sep = ",\n  ";
    const drelm::ReadOperation* read = drelm::readOperationOf(key);
    out += "\"read\": " + (read == nullptr ? std::string("null") : str(read->id)) + ", ";
    auto lost = drelm::lostCreateOf(key);
    out += "\"lost_create\": " + (lost ? str(drelm::lostCreateName(*lost)) : std::string("null")) +
           ", ";
    for (const char* name : {"immutable", "replacing"}) {
      out += str(name) + ": [";
      const char* keySep = "";
      forEachAttribute(r.Schema, "", [&](const std::string& path, const sdk::schema::Schema& s) {
        bool nested = path.find('.') != std::string::npos;
        if (name == std::string_view("immutable") ? nested || s.Immutable <= 0 : !s.ForceNew)
          return;
        out += keySep + str(path);
        keySep = ", ";
      });
      out += "], ";
    }
    const drelm::ImportFormat* f = drelm::importFormatOf(key);
    if (f == nullptr) {
      out += "\"import\": null}";
      continue;
    }
    out += "\"import\": [";
    const char* partSep = "";
    for (const auto& c : f->components) {
      out += partSep;
      partSep = ", ";
      out += "{\"key\": " + str(c.key) + ", \"kind\": " + str(kindName(c.kind)) +
             ", \"type\": " + str(typeName(c.typ)) + "}";
    }
    out += std::string("], \"rest_in_last\": ") + (f->restInLast ? "true" : "false") + "}";
  }
  out += "},\n\"data_sources\": [";
  sep = "";
  for (const auto& [key, r] : drelm::SupportedDataSources()) {
    out += sep + str(key);
    sep = ", ";
  }
  out += "],\n\"operations\": [";
  sep = "";
  for (const auto& op : drelm::calledOperations()) {
    out += sep + str(op);
    sep = ", ";
  }
  out += "]}\n";
  std::fputs(out.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
