#pragma once
// Attribute schemas, as provider authors know them from the Go plugin SDK. Write them with
// designated initializers in declaration order:
//   {"memory", {.Type = TypeInt, .Required = true}}
//   {"disks", {.Type = TypeList, .Computed = true, .Elem = Resource{.Schema = {...}}}}
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/core/result.h"
#include "sdk/schema/value.h"

namespace sdk::schema {

enum ValueType {
  TypeInvalid,
  TypeBool,
  TypeInt,
  TypeFloat,
  TypeString,
  TypeList,
  TypeSet,
  TypeMap
};

struct Schema;
struct Resource;

// The element of a list, set or map attribute: an element schema or a nested resource (a
// block of attributes).
class SchemaElem {
 public:
  SchemaElem() = default;
  SchemaElem(const Schema& s);
  SchemaElem(const Resource& r);
  const Schema* schema() const { return schema_.get(); }
  const Resource* resource() const { return resource_.get(); }
  // The object type of the nested resource's attributes; null when the element is a schema.
  const Type* resourceType() const { return resourceType_.get(); }
  explicit operator bool() const { return schema_ || resource_; }

 private:
  std::shared_ptr<const Schema> schema_;
  std::shared_ptr<const Resource> resource_;
  // Made with the resource, which never changes after: every plan and state of a block reads it.
  std::shared_ptr<const Type> resourceType_;
};

// A default computed when the configuration leaves an attribute out; a null Value means none.
using SchemaDefaultFunc = std::function<sdk::core::Result<Value>()>;

struct Schema {
  ValueType Type = TypeInvalid;
  bool Optional = false;
  bool Required = false;
  bool Computed = false;
  bool ForceNew = false;
  // Above 0: the value cannot change on an existing object, in place or by making the object
  // anew, and the resource's plan refuses a change (a provider's CustomizeDiff reads the mark;
  // the framework only carries it). Of several such values changed at once, the refusal names
  // the one of the lowest rank.
  int Immutable = 0;
  Value Default;  // null: none
  SchemaDefaultFunc DefaultFunc;
  std::string Description;
  SchemaElem Elem;
  int MaxItems = 0;  // 0: no limit
  int MinItems = 0;
  bool Sensitive = false;
  std::vector<std::string> ConflictsWith;

  // The default (Default, else DefaultFunc); a null Value when there is none.
  sdk::core::Result<Value> defaultValue() const;
  // The value type of this attribute on the wire.
  sdk::schema::Type coreType() const;
  // The zero value provider code reads for an unset attribute.
  Value zeroValue() const;
};

using SchemaMap = std::map<std::string, Schema>;

// The variable's value when it is set and non-empty, else the fallback (null: no default).
SchemaDefaultFunc EnvDefaultFunc(std::string name, Value fallback = Value());

// The object type of a block of attributes, including nested blocks.
Type coreTypeOf(const SchemaMap& m);

}  // namespace sdk::schema
