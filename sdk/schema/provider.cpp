#include "sdk/schema/provider.h"

#include <fmt/format.h>

#include <memory>
#include <string>

#include "sdk/schema/stop_context.h"

namespace sdk::schema {

namespace {
// The key of the stop context among a context's values: this variable's address.
const char kStopContextKey = 0;
// The first attribute below the top level of m that carries an Immutable mark, as its path
// ("disks.size"); empty when none does.
std::string nestedImmutable(const SchemaMap& m, const std::string& at) {
  for (const auto& [key, s] : m) {
    std::string path = at.empty() ? key : at + "." + key;
    if (!at.empty() && s.Immutable != 0) return path;
    if (const Resource* r = s.Elem.resource()) {
      if (auto found = nestedImmutable(r->Schema, path); !found.empty()) return found;
    }
    if (const Schema* e = s.Elem.schema(); e != nullptr && e->Immutable != 0) return path;
  }
  return {};
}

}  // namespace

sdk::core::Result<void> InternalValidate(const Provider& p) {
  for (const auto* m : {&p.ResourcesMap, &p.DataSourcesMap}) {
    for (const auto& [name, r] : *m) {
      if (auto path = nestedImmutable(r.Schema, ""); !path.empty()) {
        return sdk::core::fail(fmt::format(
            "{}: {} is marked Immutable below the top level, where no plan customisation reads "
            "the mark; mark the top-level attribute that holds it",
            name, path));
      }
    }
  }
  return {};
}

Context withStopContext(const Context& parent, const Context& stop) {
  return Context::withValue(parent, &kStopContextKey, std::make_shared<const Context>(stop));
}

std::optional<Context> StopContext(const Context& ctx) {
  if (auto* stop = static_cast<const Context*>(ctx.value(&kStopContextKey))) return *stop;
  return std::nullopt;
}

}  // namespace sdk::schema
