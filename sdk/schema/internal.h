#pragma once
// Schema-directed helpers shared by ResourceData and the provider server. Not for provider code.
#include <optional>
#include <string_view>
#include <utility>

#include "sdk/core/result.h"
#include "sdk/schema/schema.h"
#include "sdk/schema/value.h"

namespace sdk::schema {

// Where a value sits in a schema: an attribute, or a block of attributes (the element of a
// nested resource).
struct SchemaNode {
  const Schema* attr = nullptr;
  const SchemaMap* block = nullptr;
};

const Schema& elementSchemaOf(const Schema& s);
SchemaNode elementNode(const Schema& s);
// The value as provider code reads it: null and unknown as the zero value (or the default),
// block elements holding every key.
Value zeroFill(const SchemaNode& n, const Value& v);
// Converts a provider-built value to the attribute's type (an int attribute truncates).
sdk::core::Result<Value> convertForSchema(const Schema& s, const Value& v, bool weak, const Path& at = {});
sdk::core::Result<Value> convertForNode(const SchemaNode& n, const Value& v, bool weak, const Path& at = {});
// Follows a dotted key ("disks.0.size", "disks.#", "tags.%") from the top-level block.
std::optional<std::pair<SchemaNode, Value>> resolveKey(const SchemaMap& block, const Value& root,
                                                       std::string_view key, const ValueMap* overlay);
// HasChange's comparison: null equals the zero value; an unknown planned value is a change.
bool valuesDiffer(const SchemaNode& n, const Value& prior, const Value& planned);

}  // namespace sdk::schema
