#pragma once
// Schema shorthands the resources and data sources share.
#include <initializer_list>
#include <utility>

#include "sdk/schema/resource.h"
#include "sdk/schema/schema.h"

namespace drelm {

// An attribute only the platform sets.
inline sdk::schema::Schema computed(sdk::schema::ValueType t) {
  return sdk::schema::Schema{.Type = t, .Computed = true};
}
// A list of nested records only the platform sets.
inline sdk::schema::Schema computedList(sdk::schema::SchemaMap record) {
  return sdk::schema::Schema{.Type = sdk::schema::TypeList,
                             .Computed = true,
                             .Elem = sdk::schema::Resource{.Schema = std::move(record)}};
}

// Attributes only the platform sets, all of type t.
inline sdk::schema::SchemaMap computedAll(sdk::schema::ValueType t,
                                          std::initializer_list<const char*> keys) {
  sdk::schema::SchemaMap out;
  for (const char* key : keys) out.emplace(key, computed(t));
  return out;
}

// The attributes of base, with those of over in place of base's of one name, and the others of
// over beside them.
inline sdk::schema::SchemaMap overlaid(sdk::schema::SchemaMap base, sdk::schema::SchemaMap over) {
  for (auto& [key, schema] : over) base.insert_or_assign(key, std::move(schema));
  return base;
}

}  // namespace drelm
