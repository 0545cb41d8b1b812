#include "sdk/schema/value.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>

#include "sdk/core/format.h"

namespace sdk::schema {

using sdk::core::fail;
using sdk::core::Result;

// ---- Type

struct Type::Impl {
  Type elem;
  std::map<std::string, Type> attrs;
};

namespace {
const Type& dynamicType() {
  static const Type t;
  return t;
}
const std::map<std::string, Type>& noAttrs() {
  static const std::map<std::string, Type> m;
  return m;
}
}  // namespace

Type Type::list(Type elem) {
  Type t(Kind::List);
  t.impl_ = std::make_shared<Impl>(Impl{std::move(elem), {}});
  return t;
}
Type Type::set(Type elem) {
  Type t(Kind::Set);
  t.impl_ = std::make_shared<Impl>(Impl{std::move(elem), {}});
  return t;
}
Type Type::map(Type elem) {
  Type t(Kind::Map);
  t.impl_ = std::make_shared<Impl>(Impl{std::move(elem), {}});
  return t;
}
Type Type::object(std::map<std::string, Type> attrs) {
  Type t(Kind::Object);
  t.impl_ = std::make_shared<Impl>(Impl{Type(), std::move(attrs)});
  return t;
}

const Type& Type::element() const { return impl_ && isCollection() ? impl_->elem : dynamicType(); }
const std::map<std::string, Type>& Type::attributes() const {
  return impl_ && kind_ == Kind::Object ? impl_->attrs : noAttrs();
}

bool operator==(const Type& a, const Type& b) {
  if (a.kind_ != b.kind_) return false;
  if (a.impl_ == b.impl_) return true;
  if (a.isCollection()) return a.element() == b.element();
  if (a.kind_ == Type::Kind::Object) return a.attributes() == b.attributes();
  return true;
}

std::string Type::json() const {
  switch (kind_) {
    case Kind::Dynamic:
      return "\"dynamic\"";
    case Kind::Bool:
      return "\"bool\"";
    case Kind::Number:
      return "\"number\"";
    case Kind::String:
      return "\"string\"";
    case Kind::List:
      return fmt::format("[\"list\",{}]", element().json());
    case Kind::Set:
      return fmt::format("[\"set\",{}]", element().json());
    case Kind::Map:
      return fmt::format("[\"map\",{}]", element().json());
    case Kind::Object: {
      std::string out = "[\"object\",{";
      bool first = true;
      for (const auto& [k, t] : attributes()) {
        if (!first) out += ',';
        first = false;
        out += sdk::core::quote(k);
        out += ':';
        out += t.json();
      }
      return out + "}]";
    }
  }
  return "\"dynamic\"";
}

std::string Type::friendlyName() const {
  switch (kind_) {
    case Kind::Dynamic:
      return "dynamic";
    case Kind::Bool:
      return "bool";
    case Kind::Number:
      return "number";
    case Kind::String:
      return "string";
    case Kind::List:
      return fmt::format("list of {}", element().friendlyName());
    case Kind::Set:
      return fmt::format("set of {}", element().friendlyName());
    case Kind::Map:
      return fmt::format("map of {}", element().friendlyName());
    case Kind::Object:
      return "object";
  }
  return "dynamic";
}

// ---- Number

Number Number::fromInt(int64_t v) {
  Number n;
  n.kind_ = Kind::Int;
  n.i_ = v;
  return n;
}

Number Number::fromDouble(double v) {
  Number n;
  n.kind_ = Kind::Float;
  n.f_ = v;
  return n;
}

namespace {

// A decimal in canonical form: sign, significant digits without leading or trailing zeros,
// and the power of ten of the last digit. Zero has no digits.
struct Decimal {
  bool negative = false;
  std::string digits;
  int64_t exp = 0;
  bool operator==(const Decimal&) const = default;
};

constexpr int64_t kMaxExponent = 1'000'000'000;

std::optional<Decimal> parseDecimal(std::string_view s) {
  Decimal d;
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) d.negative = s[i++] == '-';
  std::string digits;
  int64_t exp = 0;
  bool any = false;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) digits += s[i], any = true;
  if (i < s.size() && s[i] == '.') {
    ++i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) digits += s[i], --exp, any = true;
  }
  if (!any) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) eneg = s[i++] == '-';
    if (i >= s.size()) return std::nullopt;
    int64_t e = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      e = e * 10 + (s[i] - '0');
      if (e > kMaxExponent) return std::nullopt;
    }
    exp += eneg ? -e : e;
  }
  if (i != s.size()) return std::nullopt;
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return Decimal{};  // zero, sign dropped
  digits.erase(0, first);
  size_t last = digits.find_last_not_of('0');
  exp += static_cast<int64_t>(digits.size() - 1 - last);
  digits.erase(last + 1);
  d.digits = std::move(digits);
  d.exp = exp;
  return d;
}

Decimal decimalOf(const Number& n);

// The integer a decimal with a non-negative exponent spells, when it fits int64.
std::optional<int64_t> decimalToInt(const Decimal& d) {
  if (d.exp < 0 || d.digits.size() + static_cast<size_t>(std::min<int64_t>(d.exp, 100)) > 19)
    return std::nullopt;
  std::string full;
  full.reserve(d.digits.size() + static_cast<size_t>(d.exp) + 1);
  if (d.negative) full.push_back('-');
  full.append(d.digits);
  full.append(static_cast<size_t>(d.exp), '0');
  int64_t v = 0;
  auto [p, ec] = std::from_chars(full.data(), full.data() + full.size(), v);
  if (ec != std::errc() || p != full.data() + full.size()) return std::nullopt;
  return v;
}

}  // namespace

Result<Number> Number::parse(std::string_view text) {
  auto d = parseDecimal(text);
  if (!d) return fail(fmt::format("invalid number {}", sdk::core::quote(text)));
  // Integers that fit int64 stay exact as such; everything else keeps its decimal text.
  if (d->digits.empty()) return fromInt(0);
  if (auto v = decimalToInt(*d)) return fromInt(*v);
  Number n;
  n.kind_ = Kind::Big;
  n.big_ = std::string(text);
  return n;
}

std::optional<int64_t> Number::toInt() const {
  double v = 0;
  switch (kind_) {
    case Kind::Int:
      return i_;
    case Kind::Float:
      v = f_;
      break;
    case Kind::Big: {
      auto d = parseDecimal(big_);
      if (!d) return std::nullopt;
      if (d->exp < 0) {
        // Drop the fraction digits: truncation toward zero.
        if (static_cast<int64_t>(d->digits.size()) + d->exp <= 0) return 0;
        d->digits.resize(d->digits.size() - static_cast<size_t>(-d->exp));
        d->exp = 0;
      }
      return decimalToInt(*d);
    }
  }
  if (std::isnan(v)) return std::nullopt;
  v = std::trunc(v);
  // 2^63 is exactly representable; every double below it in magnitude fits.
  if (v >= 9223372036854775808.0 || v < -9223372036854775808.0) return std::nullopt;
  return static_cast<int64_t>(v);
}

std::optional<int64_t> Number::exactInt() const {
  auto t = toInt();
  if (!t) return std::nullopt;
  if (*this == fromInt(*t)) return t;
  return std::nullopt;
}

double Number::toDouble() const {
  switch (kind_) {
    case Kind::Int:
      return static_cast<double>(i_);
    case Kind::Float:
      return f_;
    case Kind::Big:
      return std::strtod(big_.c_str(), nullptr);
  }
  return 0;
}

std::string Number::text() const {
  switch (kind_) {
    case Kind::Int:
      return fmt::format("{}", i_);
    case Kind::Float:
      if (std::isinf(f_)) return f_ > 0 ? "+Inf" : "-Inf";
      return fmt::format("{}", f_);
    case Kind::Big:
      return big_;
  }
  return "0";
}

namespace {
Decimal decimalOf(const Number& n) {
  auto d = parseDecimal(n.text());
  return d ? *d : Decimal{};
}
}  // namespace

bool operator==(const Number& a, const Number& b) {
  using K = Number::Kind;
  if (a.kind_ == K::Int && b.kind_ == K::Int) return a.i_ == b.i_;
  if (a.kind_ == K::Float && b.kind_ == K::Float) return a.f_ == b.f_;
  if (a.kind_ != K::Big && b.kind_ != K::Big) {
    const Number& i = a.kind_ == K::Int ? a : b;
    const Number& f = a.kind_ == K::Int ? b : a;
    auto t = f.toInt();
    return t && *t == i.i_ && std::trunc(f.f_) == f.f_;
  }
  // A float compares by its shortest decimal form.
  return decimalOf(a) == decimalOf(b);
}

// ---- Value

Value::Value(bool b) : type_(Type::boolean()), state_(State::Known), b_(b) {}
Value::Value(Number n) : type_(Type::number()), state_(State::Known), n_(std::move(n)) {}
Value::Value(std::string s)
    : type_(Type::string()),
      state_(State::Known),
      s_(std::make_shared<const std::string>(std::move(s))) {}
Value::Value(ValueList elems)
    : type_(Type::list(Type::dynamic())),
      state_(State::Known),
      list_(std::make_shared<const ValueList>(std::move(elems))) {}
Value::Value(ValueMap attrs)
    : type_(Type::map(Type::dynamic())),
      state_(State::Known),
      map_(std::make_shared<const ValueMap>(std::move(attrs))) {}

Value Value::null(Type t) {
  Value v;
  v.type_ = std::move(t);
  v.state_ = State::Null;
  return v;
}

Value Value::unknown(Type t) {
  Value v;
  v.type_ = std::move(t);
  v.state_ = State::Unknown;
  return v;
}

Value Value::list(Type elem, ValueList elems) {
  Value v(std::move(elems));
  v.type_ = Type::list(std::move(elem));
  return v;
}

namespace {
// Agrees with operator==: equal values hash alike (numbers by their double, sets unordered).
size_t hashOf(const Value& v) {
  size_t h = std::hash<int>()(static_cast<int>(v.type().kind())) * 31 + (v.isNull()    ? 1
                                                                         : v.isKnown() ? 2
                                                                                       : 3);
  if (v.isNull() || !v.isKnown()) return h;
  auto mix = [&h](size_t x) { h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  switch (v.type().kind()) {
    case Type::Kind::Bool:
      mix(v.asBool());
      break;
    case Type::Kind::Number:
      mix(std::hash<double>()(v.number()->toDouble()));
      break;
    case Type::Kind::String:
      mix(std::hash<std::string>()(v.asString()));
      break;
    case Type::Kind::List:
      for (const auto& e : v.asList()) mix(hashOf(e));
      break;
    case Type::Kind::Set: {
      size_t sum = 0;
      for (const auto& e : v.asList()) sum += hashOf(e);
      mix(sum);
      break;
    }
    case Type::Kind::Map:
    case Type::Kind::Object:
      for (const auto& [k, e] : v.asMap()) {
        mix(std::hash<std::string>()(k));
        mix(hashOf(e));
      }
      break;
    case Type::Kind::Dynamic:
      break;
  }
  return h;
}
}  // namespace

Value Value::set(Type elem, ValueList elems) {
  // Hashing keeps this linear: a hostile set of many elements must not take quadratic time.
  ValueList unique;
  unique.reserve(elems.size());
  std::unordered_multimap<size_t, size_t> seen;
  for (auto& e : elems) {
    size_t h = hashOf(e);
    auto [lo, hi] = seen.equal_range(h);
    bool dup = false;
    for (auto it = lo; it != hi && !dup; ++it) dup = unique[it->second] == e;
    if (dup) continue;
    seen.emplace(h, unique.size());
    unique.push_back(std::move(e));
  }
  Value v(std::move(unique));
  v.type_ = Type::set(std::move(elem));
  return v;
}

Value Value::map(Type elem, ValueMap elems) {
  Value v(std::move(elems));
  v.type_ = Type::map(std::move(elem));
  return v;
}

Value Value::object(ValueMap attrs) {
  std::map<std::string, Type> types;
  for (const auto& [k, a] : attrs) types.emplace(k, a.type());
  return object(Type::object(std::move(types)), std::move(attrs));
}

Value Value::object(Type t, ValueMap attrs) {
  Value v(std::move(attrs));
  v.type_ = std::move(t);
  return v;
}

bool Value::isWhollyKnown() const {
  if (state_ == State::Unknown) return false;
  if (state_ == State::Null) return true;
  if (list_) {
    for (const auto& e : *list_) {
      if (!e.isWhollyKnown()) return false;
    }
  }
  if (map_) {
    for (const auto& [k, e] : *map_) {
      if (!e.isWhollyKnown()) return false;
    }
  }
  return true;
}

bool Value::asBool() const {
  if (state_ != State::Known) return false;
  if (type_.kind() == Type::Kind::Bool) return b_;
  if (type_.kind() == Type::Kind::String) return *s_ == "true" || *s_ == "1";
  return false;
}

int64_t Value::asInt() const {
  if (state_ != State::Known) return 0;
  if (type_.kind() == Type::Kind::Number) return n_.toInt().value_or(0);
  if (type_.kind() == Type::Kind::String) {
    auto n = Number::parse(*s_);
    return n ? n->toInt().value_or(0) : 0;
  }
  return 0;
}

double Value::asFloat() const {
  if (state_ != State::Known) return 0;
  if (type_.kind() == Type::Kind::Number) return n_.toDouble();
  if (type_.kind() == Type::Kind::String) {
    auto n = Number::parse(*s_);
    return n ? n->toDouble() : 0;
  }
  return 0;
}

std::string Value::asString() const {
  if (state_ != State::Known) return "";
  switch (type_.kind()) {
    case Type::Kind::String:
      return *s_;
    case Type::Kind::Number:
      return n_.text();
    case Type::Kind::Bool:
      return b_ ? "true" : "false";
    default:
      return "";
  }
}

ValueList Value::asList() && { return static_cast<const Value&>(*this).asList(); }
ValueMap Value::asMap() && { return static_cast<const Value&>(*this).asMap(); }

const ValueList& Value::asList() const& {
  static const ValueList empty;
  return state_ == State::Known && list_ ? *list_ : empty;
}

const ValueMap& Value::asMap() const& {
  static const ValueMap empty;
  return state_ == State::Known && map_ ? *map_ : empty;
}

std::vector<std::string> Value::asStringList() const {
  std::vector<std::string> out;
  for (const auto& e : asList()) out.push_back(e.asString());
  return out;
}

std::vector<int64_t> Value::asIntList() const {
  std::vector<int64_t> out;
  for (const auto& e : asList()) out.push_back(e.asInt());
  return out;
}

const Number* Value::number() const {
  return state_ == State::Known && type_.kind() == Type::Kind::Number ? &n_ : nullptr;
}

Value Value::operator[](std::string_view key) const {
  const auto& m = asMap();
  auto it = m.find(std::string(key));
  if (it != m.end()) return it->second;
  if (type_.kind() == Type::Kind::Object) {
    auto at = type_.attributes().find(std::string(key));
    if (at != type_.attributes().end()) return null(at->second);
  }
  return Value();
}

size_t Value::footprint() const {
  // What a heap block costs beside its contents, and the shared owner's count block that
  // make_shared puts before them.
  constexpr size_t kBlock = 16, kShared = 16;
  auto text = [](const std::string& t) {
    return t.capacity() > 15 ? t.capacity() + 1 + kBlock : 0;
  };
  size_t bytes = 0;
  std::vector<const Value*> open{this};
  while (!open.empty()) {
    const Value* v = open.back();
    open.pop_back();
    bytes += sizeof(Value);  // the text of a number past 64 bits (rare) not counted
    if (v->type_.kind() != Type::Kind::Dynamic && !v->type_.isPrimitive()) {
      bytes += kBlock + kShared + sizeof(void*) * 4;  // the collection's element type
    }
    if (v->s_) bytes += kBlock + kShared + sizeof(std::string) + text(*v->s_);
    if (v->list_) {
      bytes += kBlock + kShared + sizeof(ValueList) + kBlock;
      bytes += (v->list_->capacity() - v->list_->size()) * sizeof(Value);
      for (const Value& e : *v->list_) open.push_back(&e);
    }
    if (v->map_) {
      bytes += kBlock + kShared + sizeof(ValueMap);
      for (const auto& [key, e] : *v->map_) {
        // A tree node: its links and colour, the key, and the value itself (counted as it is
        // taken from the stack).
        bytes += kBlock + 4 * sizeof(void*) + sizeof(std::string) + text(key);
        open.push_back(&e);
      }
    }
  }
  return bytes;
}

size_t Value::size() const {
  if (state_ != State::Known) return 0;
  if (list_) return list_->size();
  if (map_) return map_->size();
  return 0;
}

bool operator==(const Value& a, const Value& b) {
  if (a.state_ != b.state_ || !(a.type_ == b.type_)) return false;
  if (a.state_ != Value::State::Known) return true;
  switch (a.type_.kind()) {
    case Type::Kind::Bool:
      return a.b_ == b.b_;
    case Type::Kind::Number:
      return a.n_ == b.n_;
    case Type::Kind::String:
      return *a.s_ == *b.s_;
    case Type::Kind::Set: {
      if (a.list_->size() != b.list_->size()) return false;
      std::unordered_multimap<size_t, const Value*> byHash;
      for (const auto& e : *b.list_) byHash.emplace(hashOf(e), &e);
      for (const auto& e : *a.list_) {
        auto [lo, hi] = byHash.equal_range(hashOf(e));
        bool found = false;
        for (auto it = lo; it != hi && !found; ++it) found = *it->second == e;
        if (!found) return false;
      }
      return true;
    }
    case Type::Kind::List:
      return a.list_ == b.list_ || *a.list_ == *b.list_;
    case Type::Kind::Map:
    case Type::Kind::Object:
      return a.map_ == b.map_ || *a.map_ == *b.map_;
    case Type::Kind::Dynamic:
      return true;
  }
  return false;
}

// ---- paths

std::string formatPath(const Path& p) {
  std::string out;
  for (const auto& s : p) {
    switch (s.kind) {
      case PathStep::Kind::Attr:
        out += fmt::format(".{}", s.name);
        break;
      case PathStep::Kind::Index:
        out += fmt::format("[{}]", s.index);
        break;
      case PathStep::Kind::Key:
        out += fmt::format("[{}]", sdk::core::quote(s.name));
        break;
    }
  }
  return out;
}

namespace {

Path child(const Path& p, PathStep s) {
  Path out = p;
  out.push_back(std::move(s));
  return out;
}

sdk::core::Error pathError(const Path& at, std::string_view msg) {
  if (at.empty()) return sdk::core::Error(std::string(msg));
  return sdk::core::Error(fmt::format("{}: {}", formatPath(at), msg));
}

Result<Value> convertPrimitive(const Value& v, const Type& t, bool weak, const Path& at) {
  const Type::Kind from = v.type().kind();
  switch (t.kind()) {
    case Type::Kind::Bool:
      if (from == Type::Kind::Bool) return Value(v.asBool());
      if (weak && from == Type::Kind::String) {
        std::string s = v.asString();
        if (s == "true" || s == "1") return Value(true);
        if (s == "false" || s == "0") return Value(false);
      }
      return fail(pathError(at, "bool required"));
    case Type::Kind::Number:
      if (from == Type::Kind::Number) return v;
      if (weak && from == Type::Kind::String) {
        auto n = Number::parse(v.asString());
        if (n) return Value(*n);
        // The text is not echoed: it may come from a secret's environment variable.
        return fail(pathError(at, "a number is required, got a text that is no number"));
      }
      return fail(pathError(at, "number required"));
    case Type::Kind::String:
      if (from == Type::Kind::String) return v;
      if (weak && (from == Type::Kind::Number || from == Type::Kind::Bool))
        return Value(v.asString());
      return fail(pathError(at, "string required"));
    default:
      break;
  }
  return fail(pathError(at, "unsupported type"));
}

}  // namespace

Result<Value> convert(const Value& v, const Type& t, bool weak, const Path& at) {
  if (t.kind() == Type::Kind::Dynamic) return v;
  if (v.isNull()) return Value::null(t);
  if (!v.isKnown()) return Value::unknown(t);
  if (v.type() == t) return v;
  if (t.isPrimitive()) return convertPrimitive(v, t, weak, at);
  const Type::Kind from = v.type().kind();
  switch (t.kind()) {
    case Type::Kind::List:
    case Type::Kind::Set: {
      if (from != Type::Kind::List && from != Type::Kind::Set) {
        return fail(pathError(at, fmt::format("{} required", t.friendlyName())));
      }
      ValueList out;
      out.reserve(v.asList().size());
      int64_t i = 0;
      for (const auto& e : v.asList()) {
        auto c = convert(e, t.element(), weak, child(at, {PathStep::Kind::Index, "", i++}));
        if (!c) return fail(c.error());
        out.push_back(std::move(*c));
      }
      return t.kind() == Type::Kind::List ? Value::list(t.element(), std::move(out))
                                          : Value::set(t.element(), std::move(out));
    }
    case Type::Kind::Map: {
      if (from != Type::Kind::Map && from != Type::Kind::Object) {
        return fail(pathError(at, fmt::format("{} required", t.friendlyName())));
      }
      ValueMap out;
      for (const auto& [k, e] : v.asMap()) {
        auto c = convert(e, t.element(), weak, child(at, {PathStep::Kind::Key, k, 0}));
        if (!c) return fail(c.error());
        out.emplace(k, std::move(*c));
      }
      return Value::map(t.element(), std::move(out));
    }
    case Type::Kind::Object: {
      if (from != Type::Kind::Map && from != Type::Kind::Object) {
        return fail(pathError(at, "object required"));
      }
      const auto& attrs = t.attributes();
      for (const auto& [k, e] : v.asMap()) {
        if (!attrs.count(k))
          return fail(pathError(child(at, {PathStep::Kind::Attr, k, 0}), "unsupported attribute"));
      }
      ValueMap out;
      for (const auto& [k, at2] : attrs) {
        auto c = convert(v[k], at2, weak, child(at, {PathStep::Kind::Attr, k, 0}));
        if (!c) return fail(c.error());
        out.emplace(k, std::move(*c));
      }
      return Value::object(t, std::move(out));
    }
    default:
      break;
  }
  return fail(pathError(at, "unsupported type"));
}

}  // namespace sdk::schema
