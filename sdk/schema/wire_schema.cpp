// Schemas as Terraform sees them.
#include "sdk/schema/internal.h"
#include "sdk/schema/resource.h"

namespace sdk::schema {

bool isNestedBlock(const Schema& s) {
  return (s.Type == TypeList || s.Type == TypeSet) && s.Elem.resource() != nullptr &&
         !(s.Computed && !s.Optional);
}

namespace {

bool holdsSensitive(const SchemaMap& m) {
  for (const auto& [k, s] : m) {
    if (s.Sensitive) return true;
    if (s.Elem.resource() && holdsSensitive(s.Elem.resource()->Schema)) return true;
    if (s.Elem.schema() && s.Elem.schema()->Sensitive) return true;
  }
  return false;
}

sdk::protocol::SchemaAttribute wireAttribute(const std::string& name, const Schema& s) {
  sdk::protocol::SchemaAttribute a;
  a.name = name;
  a.type = s.coreType().json();
  a.description = s.Description;
  a.required = s.Required;
  a.optional = s.Optional;
  a.computed = s.Computed;
  // An environment variable may supply a required value: Terraform must let it be left out,
  // and the framework checks presence once defaults are applied.
  if (s.Required && (s.DefaultFunc || !s.Default.isNull())) {
    a.required = false;
    a.optional = true;
  }
  // Protocol 5 cannot mark a member of an object type, so the whole attribute is sensitive.
  a.sensitive = s.Sensitive || (s.Elem.resource() && holdsSensitive(s.Elem.resource()->Schema)) ||
                (s.Elem.schema() && s.Elem.schema()->Sensitive);
  return a;
}

}  // namespace

SchemaMap withImplicitId(const SchemaMap& m) {
  SchemaMap out = m;
  out.try_emplace("id", Schema{.Type = TypeString, .Computed = true});
  return out;
}

sdk::protocol::SchemaBlock wireBlock(const SchemaMap& m) {
  sdk::protocol::SchemaBlock b;
  for (const auto& [name, s] : m) {
    if (!isNestedBlock(s)) {
      b.attributes.push_back(wireAttribute(name, s));
      continue;
    }
    sdk::protocol::SchemaNestedBlock nb;
    nb.typeName = name;
    nb.block = std::make_shared<sdk::protocol::SchemaBlock>(wireBlock(s.Elem.resource()->Schema));
    nb.block->description = s.Description;
    nb.nesting = s.Type == TypeList ? sdk::protocol::SchemaNestedBlock::Nesting::List
                                    : sdk::protocol::SchemaNestedBlock::Nesting::Set;
    nb.minItems = s.MinItems;
    nb.maxItems = s.MaxItems;
    if (s.Required && s.MinItems == 0) nb.minItems = 1;
    b.blockTypes.push_back(std::move(nb));
  }
  return b;
}

}  // namespace sdk::schema
