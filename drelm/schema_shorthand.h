#pragma once
// Schema shorthands the resources and data sources share.
#include <initializer_list>
#include <type_traits>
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

// The attributes (schemas or values) of base, with those of over in place of base's of one name,
// and the others of over beside them; then those of last over the result.
template <class Map>
Map overlaid(Map base, std::type_identity_t<Map> over) {
  for (auto& [key, attr] : over) base.insert_or_assign(key, std::move(attr));
  return base;
}
template <class Map>
Map overlaid(Map base, std::type_identity_t<Map> over, std::type_identity_t<Map> last) {
  return overlaid(overlaid(std::move(base), std::move(over)), std::move(last));
}

}  // namespace drelm
