#pragma once
// The two encodings of DynamicValue: msgpack (what Terraform sends) and JSON (raw state), and
// the legacy flatmap state. Decoding checks the value against the type; errors name the path.
// Decoders never crash on hostile input: bounded by the type's depth and the input's size.
#include <map>
#include <string>
#include <string_view>

#include "sdk/core/result.h"
#include "sdk/schema/value.h"

namespace sdk::schema {

sdk::core::Result<Value> decodeMsgpack(std::string_view data, const Type& t);
sdk::core::Result<std::string> encodeMsgpack(const Value& v, const Type& t);

// lenient: object attributes the type lacks are dropped and missing ones are null (state
// written by an older schema); otherwise both are errors.
sdk::core::Result<Value> decodeJSON(std::string_view text, const Type& t, bool lenient = false);
sdk::core::Result<std::string> encodeJSON(const Value& v);

// The legacy flatmap state ("disks.#" = "2", "disks.0.size" = "10", "tags.%" = "1").
sdk::core::Result<Value> decodeFlatmap(const std::map<std::string, std::string>& m, const Type& t);

}  // namespace sdk::schema
