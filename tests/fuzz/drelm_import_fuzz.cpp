// Import identifiers are typed by the user: every part goes through the value parsers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "drelm/import_state.h"

namespace {

using namespace drelm;
using sdk::schema::ValueType;

// Gives the resource data one schema entry per component, all optional, so the importer meets the
// declared type for each part it sets. The whole input becomes the id that the importer reads. Its
// result is dropped because a refusal is as good an outcome as an import here.
void importWith(const std::vector<importComponent>& components, const std::string& text) {
  sdk::schema::SchemaMap schema;
  for (const auto& c : components) {
    sdk::schema::Schema s{.Type = c.typ, .Optional = true};
    if (c.typ == sdk::schema::TypeList || c.typ == sdk::schema::TypeSet ||
        c.typ == sdk::schema::TypeMap) {
      // A collection needs an element type; plain strings keep the parsing of the parts the thing
      // under test.
      s.Elem = sdk::schema::Schema{.Type = sdk::schema::TypeString};
    }
    schema[c.key] = s;
  }
  sdk::schema::ResourceData d(std::make_shared<const sdk::schema::SchemaMap>(schema),
                              sdk::schema::Value());
  d.SetId(text);
  auto importer = newCompositeImporter(components);
  (void)importer.StateContext(sdk::core::Context::background(), d, std::any());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // Starts at TypeInvalid, so the parser also meets a type that describes no value.
  for (int t = sdk::schema::TypeInvalid; t <= sdk::schema::TypeMap; ++t) {
    auto v = parseImportValue(text, static_cast<ValueType>(t), "ID");
    // An integer reads back from its decimal form.
    if (v && t == sdk::schema::TypeInt) {
      // Compares the numbers and not the spelling: when the text gives 42, "42" must give 42
      // again.
      auto again = parseImportValue(std::to_string(v->asInt()), sdk::schema::TypeInt, "ID");
      if (!again || again->asInt() != v->asInt()) std::abort();
    }
  }
  // Two text parts followed by an integer id.
  importWith({{componentAttribute, "customer_id", sdk::schema::TypeString},
              {componentAttribute, "cloudspace_id", sdk::schema::TypeString},
              {componentID, "vm_id", sdk::schema::TypeInt}},
             text);
  // Runs the collection, float and optional kinds, with the id component first this time.
  importWith({{componentID, "customer_id", sdk::schema::TypeString},
              {componentAttribute, "tags", sdk::schema::TypeMap},
              {componentAttribute, "names", sdk::schema::TypeList},
              {componentAttribute, "ratio", sdk::schema::TypeFloat},
              {componentOptional, "flag", sdk::schema::TypeBool}},
             text);
  return 0;
}
