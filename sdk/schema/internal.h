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
  // The block's object type where one was made with it (coreTypeOf(*block) otherwise): building
  // it again for every element read or stored was a walk of the schema and a map per value.
  const Type* blockType = nullptr;
};

// An object's attributes read in the order of its schema's keys (the order both maps keep):
// each one found by stepping on from the last, not by a search from the root. A key asked out
// of order, or absent, reads as obj[key] does.
class AttrWalk {
 public:
  explicit AttrWalk(const Value& obj) : obj_(obj), attrs_(obj.asMap()), at_(attrs_.begin()) {}
  Value operator[](const std::string& key) {
    while (at_ != attrs_.end() && at_->first < key) ++at_;
    if (at_ != attrs_.end() && at_->first == key) return at_->second;
    return obj_[key];
  }

 private:
  const Value& obj_;
  const ValueMap& attrs_;
  ValueMap::const_iterator at_;
};

// The object type of n's block.
inline Type blockTypeOf(const SchemaNode& n) {
  return n.blockType != nullptr ? *n.blockType : coreTypeOf(*n.block);
}

const Schema& elementSchemaOf(const Schema& s);
SchemaNode elementNode(const Schema& s);
// The value as provider code reads it: null and unknown as the zero value (or the default),
// block elements holding every key.
Value zeroFill(const SchemaNode& n, const Value& v);
// Converts a provider-built value to the attribute's type (an int attribute truncates).
sdk::core::Result<Value> convertForSchema(const Schema& s, const Value& v, bool weak,
                                          const Path& at = {});
sdk::core::Result<Value> convertForNode(const SchemaNode& n, const Value& v, bool weak,
                                        const Path& at = {});
// Follows a dotted key ("disks.0.size", "disks.#", "tags.%") from the top-level block.
std::optional<std::pair<SchemaNode, Value>> resolveKey(const SchemaMap& block, const Value& root,
                                                       std::string_view key,
                                                       const ValueMap* overlay);
// A list or set of a nested resource that the configuration can write: a nested block.
bool isNestedBlock(const Schema& s);
// HasChange's comparison: null equals the zero value; an unknown planned value is a change.
bool valuesDiffer(const SchemaNode& n, const Value& prior, const Value& planned);

}  // namespace sdk::schema

#include "sdk/protocol/provider_server.h"
#include "sdk/schema/diag.h"

namespace sdk::schema {

// The block of a resource or data source: its schema plus the implicit computed "id".
SchemaMap withImplicitId(const SchemaMap& m);

// The wire form of a block of attributes.
sdk::protocol::SchemaBlock wireBlock(const SchemaMap& m);

// The default of attribute k at path at, in the attribute's type; null when there is none. A
// failing DefaultFunc or a value the type cannot hold is an error naming the default; an
// integer that is no whole number in range, an attribute problem as a configured one is.
sdk::core::Result<Value> defaultOf(const std::string& k, const Schema& s, const Path& at);
// The same for a top-level attribute, its path built only for a refusal.
sdk::core::Result<Value> defaultOf(const std::string& k, const Schema& s);
// Fills in Default and DefaultFunc values where the configuration leaves an attribute null,
// nested blocks included.
sdk::core::Result<Value> applyDefaults(const SchemaMap& m, const Value& config);
// Presence of required attributes, no value for a computed-only one, whole numbers in range
// for integers, ConflictsWith, MaxItems and MinItems.
// Unknown values pass until they are known.
Diagnostics validateConfig(const SchemaMap& m, const Value& config);

// A state as Terraform accepts it: unknowns as null, block lists never null. t is m's object
// type (coreTypeOf(m)), which callers keep.
Value finalizeState(const SchemaMap& m, const Type& t, const Value& state);

struct PlanResult {
  Value planned;
  // The plan as an in-place update, which plan customisation sees even when the change turns
  // out to need a replacement.
  Value inPlace;
  std::vector<Path> requiresReplace;
};
// The planned state from prior state and configuration (the proposed state adds nothing the
// configuration and prior state lack for this framework's attributes). t is m's object type.
sdk::core::Result<PlanResult> planChange(const SchemaMap& m, const Type& t, const Value& prior,
                                         const Value& config);
// The planned state of a replacement: a new object, nothing computed known yet.
sdk::core::Result<Value> planReplacement(const SchemaMap& m, const Type& t, const Value& prior,
                                         const Value& config);

}  // namespace sdk::schema
