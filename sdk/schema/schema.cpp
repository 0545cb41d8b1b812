/*
 * Derives from an attribute schema its wire type, zero value and default. coreType and coreTypeOf
 * call each other down through nested blocks. A SchemaElem copies its Schema or Resource and makes
 * a block's type once, so later calls read that type and changes to the original have no effect.
 */
#include "sdk/schema/schema.h"

#include <cstdlib>

#include "sdk/schema/resource.h"

namespace sdk::schema {

SchemaElem::SchemaElem(const Schema& s) : schema_(std::make_shared<const Schema>(s)) {}
// resourceType_ is made from resource_, so resource_ must stay declared before it in the class.
SchemaElem::SchemaElem(const Resource& r)
    : resource_(std::make_shared<const Resource>(r)),
      resourceType_(std::make_shared<const Type>(coreTypeOf(resource_->Schema))) {}

sdk::core::Result<Value> Schema::defaultValue() const {
  if (!Default.isNull()) return Default;
  if (DefaultFunc) return DefaultFunc();
  return Value();
}

using CType = sdk::schema::Type;

namespace {
// The element schema of a map, or of a list or set of primitives; text when none is given.
const Schema& elementSchema(const Schema& s) {
  // Static because callers get a reference that must outlive the call.
  static const Schema text{.Type = TypeString};
  return s.Elem.schema() ? *s.Elem.schema() : text;
}
}  // namespace

// Inside Schema the name Type means the field, hence CType for the class. A TypeList of TypeInt
// elements gives list(number).
Type Schema::coreType() const {
  switch (Type) {
    case TypeBool:
      return CType::boolean();
    case TypeInt:
    case TypeFloat:
      return CType::number();
    case TypeString:
      return CType::string();
    case TypeList:
    case TypeSet: {
      CType elem = Elem.resource() ? *Elem.resourceType() : elementSchema(*this).coreType();
      return Type == TypeList ? CType::list(elem) : CType::set(elem);
    }
    case TypeMap:
      return CType::map(elementSchema(*this).coreType());
    case TypeInvalid:
      break;
  }
  return CType::dynamic();
}

Value Schema::zeroValue() const {
  switch (Type) {
    case TypeBool:
      return Value(false);
    case TypeInt:
    case TypeFloat:
      return Value(0);
    case TypeString:
      return Value(std::string());
    case TypeList:
    case TypeSet: {
      // The empty collection keeps its element type, so it still matches coreType.
      CType t = coreType();
      return Type == TypeList ? Value::list(t.element(), {}) : Value::set(t.element(), {});
    }
    case TypeMap:
      return Value::map(coreType().element(), {});
    case TypeInvalid:
      break;
  }
  return Value();
}

SchemaDefaultFunc EnvDefaultFunc(std::string name, Value fallback) {
  // The variable is read at each call, not when the schema is built. Its text "8" becomes a number
  // only in convertForSchema.
  return [name = std::move(name), fallback = std::move(fallback)]() -> sdk::core::Result<Value> {
    const char* v = std::getenv(name.c_str());
    if (v != nullptr && *v != '\0') return Value(std::string(v));
    return fallback;
  };
}

Type coreTypeOf(const SchemaMap& m) {
  std::map<std::string, Type> attrs;
  for (const auto& [k, s] : m) attrs.emplace(k, s.coreType());
  return Type::object(std::move(attrs));
}

}  // namespace sdk::schema
