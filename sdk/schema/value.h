#pragma once
// Terraform's value model: typed, immutable values that may be null or unknown, with numbers
// exact for every int64, every float64 and the big decimals Terraform may send as text.
// Copies are cheap (collections are shared).
#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/result.h"

namespace sdk::schema {

class Value;

// A cty-style type. Dynamic is the type of values built by provider code before the framework
// converts them to an attribute's type.
class Type {
 public:
  enum class Kind : uint8_t { Dynamic, Bool, Number, String, List, Set, Map, Object };

  Type() = default;  // dynamic
  static Type dynamic() { return Type(); }
  static Type boolean() { return Type(Kind::Bool); }
  static Type number() { return Type(Kind::Number); }
  static Type string() { return Type(Kind::String); }
  static Type list(Type elem);
  static Type set(Type elem);
  static Type map(Type elem);
  static Type object(std::map<std::string, Type> attrs);

  Kind kind() const { return kind_; }
  bool isPrimitive() const {
    return kind_ == Kind::Bool || kind_ == Kind::Number || kind_ == Kind::String;
  }
  bool isCollection() const {
    return kind_ == Kind::List || kind_ == Kind::Set || kind_ == Kind::Map;
  }
  // Element type of a list, set or map (dynamic otherwise).
  const Type& element() const;
  // Attribute types of an object (empty otherwise).
  const std::map<std::string, Type>& attributes() const;

  // JSON type notation: "string", ["list","number"], ["object",{"a":"bool"}].
  std::string json() const;
  static sdk::core::Result<Type> parseJSON(std::string_view text);
  // Short name for messages: "string", "list of number", "object".
  std::string friendlyName() const;

  friend bool operator==(const Type& a, const Type& b);

 private:
  struct Impl;
  explicit Type(Kind k) : kind_(k) {}
  Kind kind_ = Kind::Dynamic;
  std::shared_ptr<const Impl> impl_;
};

// An exact number: an int64, a float64, or a decimal text that neither holds exactly.
class Number {
 public:
  enum class Kind : uint8_t { Int, Float, Big };
  Number() = default;
  static Number fromInt(int64_t v);
  static Number fromDouble(double v);
  // Decimal text as JSON and Terraform write it ("12", "-0.5", "1e+300", "18446744073709551616").
  static sdk::core::Result<Number> parse(std::string_view text);

  Kind kind() const { return kind_; }
  // The value truncated toward zero; none outside the int64 range (or for NaN).
  std::optional<int64_t> toInt() const;
  // The value as int64 only when it is an integer that fits exactly.
  std::optional<int64_t> exactInt() const;
  double toDouble() const;
  // Decimal text that reads back to the same number.
  std::string text() const;

  friend bool operator==(const Number& a, const Number& b);

 private:
  Kind kind_ = Kind::Int;
  int64_t i_ = 0;
  double f_ = 0;
  std::string big_;
};

using ValueList = std::vector<Value>;
using ValueMap = std::map<std::string, Value>;

class Value {
 public:
  // The null value of the dynamic type: "no value".
  Value() = default;

  // Known primitives; implicit so that provider code can write d.Set("memory", 1024).
  Value(bool b);
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Value(T v)
      : Value(Number::fromInt(static_cast<int64_t>(v))) {
    static_assert(sizeof(T) <= 8);
  }
  template <std::floating_point T>
  Value(T v) : Value(Number::fromDouble(static_cast<double>(v))) {}
  Value(Number n);
  Value(std::string s);
  Value(std::string_view s) : Value(std::string(s)) {}
  Value(const char* s) : Value(std::string(s)) {}
  // Provider-built collections of dynamic type: a list, and a map (for map attributes and for
  // the elements of nested blocks). The framework converts them to the attribute's type.
  Value(ValueList elems);
  Value(ValueMap attrs);
  template <class T>
  requires(std::constructible_from<Value, const T&> && !std::same_as<T, Value>)
      Value(const std::vector<T>& elems)
      : Value(toValueList(elems)) {}
  template <class T>
  requires(std::constructible_from<Value, const T&> && !std::same_as<T, Value>)
      Value(const std::map<std::string, T>& m)
      : Value(toValueMap(m)) {}

  static Value null(Type t);
  static Value unknown(Type t);
  static Value list(Type elem, ValueList elems);
  static Value set(Type elem, ValueList elems);  // duplicates are dropped
  static Value map(Type elem, ValueMap elems);
  static Value object(ValueMap attrs);          // the type follows the attributes
  static Value object(Type t, ValueMap attrs);  // t must be an object type holding every attribute

  const Type& type() const { return type_; }
  bool isNull() const { return state_ == State::Null; }
  bool isKnown() const { return state_ != State::Unknown; }
  bool isWhollyKnown() const;

  // Readers for provider code: the zero value for null, unknown or another kind
  // (asInt of a float truncates toward zero; of a numeric text parses it).
  bool asBool() const;
  int64_t asInt() const;
  double asFloat() const;
  std::string asString() const;
  // List or set elements; map elements or object attributes. On a temporary they return a
  // copy, so `for (const auto& e : d.Get("disks").asList())` is safe.
  const ValueList& asList() const&;
  ValueList asList() &&;
  const ValueMap& asMap() const&;
  ValueMap asMap() &&;
  std::vector<std::string> asStringList() const;
  std::vector<int64_t> asIntList() const;
  const Number* number() const;  // null unless a known number
  // An attribute of an object (or an element of a map); null when absent.
  Value operator[](std::string_view key) const;
  size_t size() const;  // elements of a collection, attributes of an object
  // About the bytes the value takes in memory: itself and what it points to (parts shared with
  // other values counted as its own), heap blocks' bookkeeping included.
  size_t footprint() const;

  // Exact equality: same type, same nullness and knownness, same content.
  friend bool operator==(const Value& a, const Value& b);

 private:
  enum class State : uint8_t { Known, Null, Unknown };
  template <class T>
  static ValueList toValueList(const std::vector<T>& v) {
    ValueList out;
    out.reserve(v.size());
    for (const auto& e : v) out.emplace_back(e);
    return out;
  }
  template <class T>
  static ValueMap toValueMap(const std::map<std::string, T>& m) {
    ValueMap out;
    for (const auto& [k, e] : m) out.emplace(k, Value(e));
    return out;
  }

  Type type_;
  State state_ = State::Null;
  bool b_ = false;
  Number n_;
  std::shared_ptr<const std::string> s_;
  std::shared_ptr<const ValueList> list_;  // list, set
  std::shared_ptr<const ValueMap> map_;    // map, object
};

// One step of a path into a value, and cty's text form of a path (".disks[0].size").
struct PathStep {
  enum class Kind : uint8_t { Attr, Index, Key };
  Kind kind = Kind::Attr;
  std::string name;  // Attr, Key
  int64_t index = 0;
};
using Path = std::vector<PathStep>;
std::string formatPath(const Path& p);

// Converts v to type t: dynamic collections become typed, numbers and strings convert when
// `weak` (defaults from environment variables arrive as text). Objects must not carry
// attributes t lacks; missing ones become null. Errors name the path.
sdk::core::Result<Value> convert(const Value& v, const Type& t, bool weak = false,
                                 const Path& at = {});

}  // namespace sdk::schema
