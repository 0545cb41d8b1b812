#pragma once
// Storing what the platform answered into a resource's or data source's state.
#include <initializer_list>
#include <utility>

#include "sdk/core/result.h"
#include "sdk/schema/resource_data.h"
#include "sdk/schema/value.h"

namespace drelm {

// Stores each attribute in order and returns the first failure, after trying all of them. The
// only way a store of an answer value fails is a value its attribute cannot hold (a float
// beyond the integer range), and that must surface rather than leave the attribute silently
// empty.
inline sdk::core::Result<void> setAll(
    sdk::schema::ResourceData& d,
    std::initializer_list<std::pair<const char*, sdk::schema::Value>> attrs) {
  sdk::core::Result<void> first;
  for (const auto& [key, value] : attrs) {
    if (auto r = d.Set(key, value); !r && first) first = r;
  }
  return first;
}

}  // namespace drelm
