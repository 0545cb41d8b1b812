// JSON and flatmap forms of values: raw state as Terraform stores it.
#include <simdjson.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>

#include "sdk/core/format.h"
#include "sdk/schema/codec.h"

namespace sdk::schema {

using sdk::core::fail;
using sdk::core::Result;

namespace {

namespace od = simdjson::ondemand;

// A decode's failure, thrown by the walk and caught where the text is read (decodeJSON,
// Type::parseJSON), with simdjson's own: the walk returns values, not Results.
struct DecodeFailure {
  // Complete as it stands: the path to the offending value, where there is one, is already in
  // front, so the catch sites add just "json: " or "type: ".
  std::string msg;
};

// Walks a document forward with the type as the guide. path_ is shared by the whole recursion and
// is not unwound when a failure is thrown, so a decoder that has failed must not decode again.
class JsonDecoder {
 public:
  // Lenient decoding skips object attributes the type lacks and reads missing ones as null; strict
  // decoding refuses both.
  explicit JsonDecoder(bool lenient) : lenient_(lenient) {}

  // The recursion follows t, and the JSON has to fit it. Null is accepted before the type is
  // looked at, so it reads as a null of whatever type is expected, dynamic included.
  Value decode(od::value v, const Type& t) {
    od::json_type jt = v.type();
    if (jt == od::json_type::null) return Value::null(t);
    switch (t.kind()) {
      // Primitives convert as Terraform's own JSON decoding of state converts them, so that a
      // state written by another tool or an older schema reads in the schema's types.
      case Type::Kind::Bool:
        // The string "1" reads as true, but the JSON number 1 falls through to the refusal below.
        if (jt == od::json_type::string) return parseBool(v.get_string().value());
        if (jt != od::json_type::boolean) throw failure("bool is required");
        return Value(bool(v.get_bool()));
      case Type::Kind::Number:
        if (jt == od::json_type::string) return parseNumber(v.get_string().value());
        if (jt != od::json_type::number) throw failure("number is required");
        // The token's text is parsed, not simdjson's double, so a long integer such as
        // 9007199254740993 reaches Number::parse with its digits unrounded.
        return parseNumber(numberText(v));
      case Type::Kind::String:
        // A number keeps its text as written; a bool reads as "true" or "false".
        if (jt == od::json_type::number) {
          // Taken as text, the token is checked here: nothing else reads it as a number.
          std::string_view text = numberText(v);
          // A token such as 01 or 1.2.3 would otherwise become a string without complaint, while
          // 1.50 passes and stays "1.50".
          if (!isJSONNumber(text)) throw failure("malformed number");
          return Value(std::string(text));
        }
        if (jt == od::json_type::boolean) return Value(v.get_bool() ? "true" : "false");
        if (jt != od::json_type::string) throw failure("string is required");
        return Value(std::string(v.get_string().value()));
      case Type::Kind::List:
      case Type::Kind::Set: {
        if (jt != od::json_type::array) throw failure("a list is required");
        ValueList elems;
        int64_t i = 0;
        for (auto e : v.get_array()) {
          // The step is pushed before the element is decoded so that a failure inside names its
          // index, and popped after so that the next element starts from the same parent path.
          path_.push_back({PathStep::Kind::Index, "", i++});
          elems.push_back(decode(e.value(), t.element()));
          path_.pop_back();
        }
        return t.kind() == Type::Kind::List ? Value::list(t.element(), std::move(elems))
                                            : Value::set(t.element(), std::move(elems));
      }
      case Type::Kind::Map: {
        if (jt != od::json_type::object) throw failure("a map is required");
        ValueMap elems;
        for (auto f : v.get_object()) {
          // On-demand parsing reads a field in order: the key has to be taken before its value is
          // decoded.
          std::string key(f.unescaped_key().value());
          path_.push_back({PathStep::Kind::Key, key, 0});
          // A repeated key keeps its last value: {"a":"1","a":"2"} reads as a = "2".
          elems.insert_or_assign(key, decode(f.value(), t.element()));
          path_.pop_back();
        }
        return Value::map(t.element(), std::move(elems));
      }
      case Type::Kind::Object: {
        if (jt != od::json_type::object) throw failure("an object is required");
        const auto& attrs = t.attributes();
        ValueMap elems;
        for (auto f : v.get_object()) {
          std::string key(f.unescaped_key().value());
          auto at = attrs.find(key);
          if (at == attrs.end()) {
            // The value is left unread; simdjson steps over it when the loop advances, so its type
            // does not matter.
            if (lenient_) continue;  // an attribute the schema no longer has
            path_.push_back({PathStep::Kind::Attr, key, 0});
            throw failure("unsupported attribute");
          }
          path_.push_back({PathStep::Kind::Attr, key, 0});
          elems.insert_or_assign(key, decode(f.value(), at->second));
          path_.pop_back();
        }
        // After this pass the object holds a value for every attribute of its type. An attribute
        // written as an explicit null is already in elems and so counts as present, even in strict
        // decoding.
        for (const auto& [k, at] : attrs) {
          if (elems.count(k)) continue;
          if (!lenient_) {
            path_.push_back({PathStep::Kind::Attr, k, 0});
            throw failure("attribute is missing");
          }
          elems.emplace(k, Value::null(at));
        }
        return Value::object(t, std::move(elems));
      }
      // Reached by non-null values alone, since null returned above; leaves the switch for the
      // refusal below.
      case Type::Kind::Dynamic:
        break;
    }
    throw failure("dynamic values are not supported");
  }

 private:
  Value parseNumber(std::string_view text) {
    auto n = Number::parse(text);
    if (!n) throw failure("number is required");
    return Value(*n);
  }
  // Exactly the texts Terraform converts; another spelling of them is named, not guessed at.
  Value parseBool(std::string_view text) {
    if (text == "true" || text == "1") return Value(true);
    if (text == "false" || text == "0") return Value(false);
    // Folds the case of text but not of want, so want must be given in lower case. The cast to
    // unsigned char is needed because std::tolower is undefined for negative char values.
    auto lowerIs = [&](std::string_view want) {
      return text.size() == want.size() &&
             std::equal(text.begin(), text.end(), want.begin(),
                        [](char a, char b) { return std::tolower((unsigned char)a) == b; });
    };
    if (lowerIs("true"))
      throw failure(R"(bool is required; to convert from string, use lowercase "true")");
    if (lowerIs("false"))
      throw failure(R"(bool is required; to convert from string, use lowercase "false")");
    throw failure("bool is required");
  }
  // JSON's number grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
  static bool isJSONNumber(std::string_view t) {
    // i is a cursor shared with digits below. Each part of the grammar moves it on, and the text
    // is a number if nothing remains at the end.
    size_t i = 0;
    // Steps over a run of digits and returns its length; zero means that a required digit is
    // missing.
    auto digits = [&] {
      size_t from = i;
      while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
      return i - from;
    };
    if (i < t.size() && t[i] == '-') ++i;
    if (i < t.size() && t[i] == '0') {
      // A leading zero stands alone: in "01" the cursor stops at 1, no later part takes the second
      // digit, and the final length check refuses the text.
      ++i;
    } else if (digits() == 0) {
      return false;
    }
    if (i < t.size() && t[i] == '.') {
      ++i;
      if (digits() == 0) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
      ++i;
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
      if (digits() == 0) return false;
    }
    return i == t.size();
  }
  // The number's token as written, without the blanks that may follow it.
  static std::string_view numberText(od::value& v) {
    // simdjson's raw token runs up to the start of the next one, so the 5 in "[5 ]" comes back as
    // "5 ".
    std::string_view raw = v.raw_json_token();
    while (!raw.empty() &&
           (raw.back() == ' ' || raw.back() == '\n' || raw.back() == '\r' || raw.back() == '\t')) {
      raw.remove_suffix(1);
    }
    return raw;
  }
  // Reads path_ as it is now, so a caller that wants an attribute named in the message pushes its
  // step first.
  DecodeFailure failure(std::string_view msg) const {
    if (path_.empty()) return DecodeFailure{std::string(msg)};
    return DecodeFailure{fmt::format("{}: {}", formatPath(path_), msg)};
  }

  bool lenient_;
  // Steps from the root to the value being decoded; empty at the root, where messages carry no
  // path.
  Path path_;
};

void writeJSONString(std::string& out, std::string_view s) {
  out += '"';
  // Unsigned, so that the bytes of multi-byte UTF-8 text compare above 0x20 and are copied through
  // as they are; as signed chars they would be negative and escaped as control characters.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u{:04x}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// A number in JSON's own syntax: the text forms Number::parse accepts ("+5", "5.", ".5") are
// not all JSON.
std::string jsonNumber(const Number& n) {
  if (n.kind() == Number::Kind::Int) return n.text();
  // fmt's "{}" gives the shortest text that reads back as the same double. Infinities and NaN have
  // no JSON form; writeJSON refuses them before calling here.
  if (n.kind() == Number::Kind::Float) return fmt::format("{}", n.toDouble());
  std::string t = n.text();
  std::string out;
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    // JSON allows a leading minus but no plus, so "+5" is written as 5.
    if (t[i] == '-') out += '-';
    ++i;
  }
  size_t start = i;
  while (i < t.size() && ((t[i] >= '0' && t[i] <= '9') || t[i] == '.')) ++i;
  std::string_view mant(t.data() + start, i - start);
  // Both ends of the mantissa are mended: "-.5" gives -0.5 and "5.e2" gives 5e2.
  if (!mant.empty() && mant.front() == '.') out += '0';
  if (!mant.empty() && mant.back() == '.') mant.remove_suffix(1);
  out += mant;
  if (i < t.size()) out += t.substr(i);  // exponent part, already in JSON syntax
  return out;
}

// Appends v to out, recursing into elements. A failure leaves the text written so far in out, so
// the caller has to discard it.
Result<void> writeJSON(std::string& out, const Value& v) {
  if (v.isNull()) {
    out += "null";
    return {};
  }
  if (!v.isKnown()) return fail("json: unknown values cannot be written");
  switch (v.type().kind()) {
    case Type::Kind::Bool:
      out += v.asBool() ? "true" : "false";
      return {};
    case Type::Kind::Number: {
      double d = v.number()->toDouble();
      if (v.number()->kind() == Number::Kind::Float && !std::isfinite(d))
        return fail("json: infinite numbers cannot be written");
      out += jsonNumber(*v.number());
      return {};
    }
    case Type::Kind::String:
      writeJSONString(out, v.asString());
      return {};
    case Type::Kind::List:
    case Type::Kind::Set: {
      out += '[';
      bool first = true;
      for (const auto& e : v.asList()) {
        if (!first) out += ',';
        first = false;
        if (auto r = writeJSON(out, e); !r) return r;
      }
      out += ']';
      return {};
    }
    case Type::Kind::Map:
    case Type::Kind::Object: {
      out += '{';
      bool first = true;
      // Keys come out in the map's own sorted order, so equal values give the same text.
      for (const auto& [k, e] : v.asMap()) {
        if (!first) out += ',';
        first = false;
        writeJSONString(out, k);
        out += ':';
        if (auto r = writeJSON(out, e); !r) return r;
      }
      out += '}';
      return {};
    }
    case Type::Kind::Dynamic:
      break;
  }
  return fail("json: dynamic values cannot be written");
}

}  // namespace

// The text "5" is read as "[5]", and the array must then yield exactly one element. Empty text
// yields none, and "1,2" yields two; both are errors.
Result<Value> decodeJSON(std::string_view text, const Type& t, bool lenient) {
  // Wrapped in an array so that a scalar document reads like any other value.
  std::string wrapped;
  wrapped.reserve(text.size() + 2);
  wrapped += '[';
  wrapped += text;
  wrapped += ']';
  // simdjson reads past the end of its input and needs the padding this copy adds. The copy and
  // the parser must both outlive the document, which points into them.
  simdjson::padded_string padded(wrapped);
  od::parser parser;
  try {
    od::document doc = parser.iterate(padded);
    od::array arr = doc.get_array();
    JsonDecoder d(lenient);
    std::optional<Value> out;
    for (auto e : arr) {
      if (out) return fail("json: extra data after the value");
      out = d.decode(e.value(), t);
    }
    if (!out) return fail("json: no value");
    // The text can close the wrapping array itself: "1] [2" becomes "[1] [2]", whose first array
    // holds one good element. A location that can still be read after the array means tokens are
    // left over.
    if (doc.current_location().error() == simdjson::SUCCESS)
      return fail("json: extra data after the value");
    return *out;
  } catch (const DecodeFailure& f) {
    return fail(fmt::format("json: {}", f.msg));
  } catch (const simdjson::simdjson_error& e) {
    return fail(fmt::format("json: {}", e.what()));
  }
}

Result<std::string> encodeJSON(const Value& v) {
  std::string out;
  // The partly written text is dropped with out.
  if (auto r = writeJSON(out, v); !r) return fail(r.error());
  return out;
}

// ---- flatmap

namespace {

// The value the legacy SDK wrote for an unknown: read as null, since state holds none.
constexpr std::string_view kLegacyUnknown = "74D93920-ED26-11E3-AC10-0800200C9A66";

// Rebuilds nested values from dotted keys, led by the type: disks.# = "1" with disks.0.size = "10"
// is a list of one object whose size is 10. Keys the type does not ask for are ignored.
class FlatmapDecoder {
 public:
  explicit FlatmapDecoder(const std::map<std::string, std::string>& m) : m_(m) {}

  Result<Value> decode(const std::string& prefix, const Type& t, int depth) {
    // Depth grows with each object attribute and each list or set element, so this bounds the
    // recursion by the nesting of the type.
    if (depth > 64) return fail("flatmap: value nested too deeply");
    switch (t.kind()) {
      case Type::Kind::Bool:
      case Type::Kind::Number:
      case Type::Kind::String:
        return primitive(prefix, t);
      case Type::Kind::List:
      case Type::Kind::Set:
        return collection(prefix, t, depth);
      case Type::Kind::Map:
        return mapValue(prefix, t);
      case Type::Kind::Object: {
        // An object has no marker key of its own, so it does not read as null: with no keys below
        // prefix it is an object whose attributes are decoded as absent ones.
        ValueMap attrs;
        for (const auto& [k, at] : t.attributes()) {
          // The root has an empty prefix, and its attributes are bare names: "disks", not
          // ".disks".
          auto v = decode(prefix.empty() ? k : prefix + "." + k, at, depth + 1);
          if (!v) return v;
          attrs.emplace(k, std::move(*v));
        }
        return Value::object(t, std::move(attrs));
      }
      case Type::Kind::Dynamic:
        break;
    }
    return fail("flatmap: dynamic values are not supported");
  }

 private:
  Result<Value> primitive(const std::string& key, const Type& t) {
    auto it = m_.find(key);
    // An absent key is null, while a key holding "" is a present, empty string.
    if (it == m_.end() || it->second == kLegacyUnknown) return Value::null(t);
    const std::string& s = it->second;
    if (t.kind() == Type::Kind::String) return Value(s);
    if (t.kind() == Type::Kind::Bool) {
      if (s == "true" || s == "1") return Value(true);
      if (s == "false" || s == "0") return Value(false);
      return fail(fmt::format("flatmap: {}: bool is required", key));
    }
    auto n = Number::parse(s);
    if (!n) return fail(fmt::format("flatmap: {}: number is required", key));
    return Value(*n);
  }

  // Element keys below prefix: list indexes, or the hash codes the legacy SDK used for sets.
  std::vector<std::string> childKeys(const std::string& prefix) const {
    std::vector<std::string> keys;
    std::set<std::string> seen;
    // The trailing dot keeps "disks2.0" from counting as a child of "disks".
    std::string p = prefix + ".";
    // Keys sharing a prefix are adjacent in the sorted map, so the scan starts at the first and
    // stops at the first that lacks it.
    for (auto it = m_.lower_bound(p); it != m_.end() && it->first.compare(0, p.size(), p) == 0;
         ++it) {
      std::string rest = it->first.substr(p.size());
      // The part up to the next dot: "0.size" gives "0", and a key with no further dot gives
      // itself.
      std::string k = rest.substr(0, rest.find('.'));
      if (k == "#" || k == "%") continue;
      // One element has a key per attribute, "0.name" and "0.size", but must be listed once.
      if (seen.insert(k).second) keys.push_back(k);
    }
    return keys;
  }

  Result<Value> collection(const std::string& prefix, const Type& t, int depth) {
    // The count key tells an empty collection from a null one: disks.# = "0" with no children is
    // an empty list, and no disks.# at all is null. The elements themselves come from the child
    // keys.
    auto count = m_.find(prefix + ".#");
    if (count == m_.end() || count->second == kLegacyUnknown) return Value::null(t);
    std::vector<std::string> keys = childKeys(prefix);
    if (t.kind() == Type::Kind::List) {
      // Indexes in numeric order.
      std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        // A shorter index is a smaller number, so "2" sorts before "10"; plain string order would
        // put "10" first.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
      });
    }
    ValueList elems;
    for (const auto& k : keys) {
      auto v = decode(prefix + "." + k, t.element(), depth + 1);
      if (!v) return v;
      elems.push_back(std::move(*v));
    }
    return t.kind() == Type::Kind::List ? Value::list(t.element(), std::move(elems))
                                        : Value::set(t.element(), std::move(elems));
  }

  Result<Value> mapValue(const std::string& prefix, const Type& t) {
    auto count = m_.find(prefix + ".%");
    if (count == m_.end() || count->second == kLegacyUnknown) return Value::null(t);
    ValueMap elems;
    std::string p = prefix + ".";
    for (auto it = m_.lower_bound(p); it != m_.end() && it->first.compare(0, p.size(), p) == 0;
         ++it) {
      // The whole remainder is the map key, dots included: "tags.a.b" is the key "a.b" of tags,
      // not a nested value.
      std::string k = it->first.substr(p.size());
      if (k == "%") continue;
      // Tested inside the loop, so an empty map of collections still decodes.
      if (!t.element().isPrimitive())
        return fail(fmt::format("flatmap: {}: maps of collections are not supported", prefix));
      // The full flatmap key is passed because primitive looks it up again and names it in its
      // errors.
      auto v = primitive(it->first, t.element());
      if (!v) return v;
      elems.emplace(k, std::move(*v));
    }
    return Value::map(t.element(), std::move(elems));
  }

  // Borrowed, not copied: the map must outlive the decoder.
  const std::map<std::string, std::string>& m_;
};

}  // namespace

Result<Value> decodeFlatmap(const std::map<std::string, std::string>& m, const Type& t) {
  return FlatmapDecoder(m).decode("", t, 0);
}

}  // namespace sdk::schema

// ---- type notation

namespace sdk::schema {
namespace {

// Reads a type written as a name, "string", or as a pair of kind and argument: ["list","string"],
// ["object",{"size":"number"}].
Type parseTypeValue(od::value v, int depth) {
  if (depth > 64) throw DecodeFailure{"type nested too deeply"};
  if (v.type() == od::json_type::string) {
    std::string_view s = v.get_string();
    if (s == "bool") return Type::boolean();
    if (s == "number") return Type::number();
    if (s == "string") return Type::string();
    if (s == "dynamic") return Type::dynamic();
    throw DecodeFailure{fmt::format("unknown type {}", sdk::core::quote(s))};
  }
  od::array arr = v.get_array();
  auto it = arr.begin();
  if (it == arr.end()) throw DecodeFailure{"empty type"};
  // Taken before the iterator moves on, since an on-demand array cannot go back to it.
  std::string kind(std::string_view((*it).get_string()));
  ++it;
  if (it == arr.end()) throw DecodeFailure{"type without element"};
  // Handled apart from the other kinds because its second member is a JSON object from attribute
  // names to types, not a type.
  if (kind == "object") {
    std::map<std::string, Type> attrs;
    for (auto f : (*it).get_object()) {
      std::string key(f.unescaped_key().value());
      // The first of two equal names is kept, though the type of the second must still parse.
      attrs.emplace(key, parseTypeValue(f.value(), depth + 1));
    }
    return Type::object(std::move(attrs));
  }
  // The element is parsed before the kind is checked, so in ["foo","bar"] the error names "bar".
  Type elem = parseTypeValue((*it).value(), depth + 1);
  if (kind == "list") return Type::list(elem);
  if (kind == "set") return Type::set(elem);
  if (kind == "map") return Type::map(elem);
  throw DecodeFailure{fmt::format("unknown type {}", sdk::core::quote(kind))};
}

}  // namespace

Result<Type> Type::parseJSON(std::string_view text) {
  std::string wrapped = fmt::format("[{}]", text);
  simdjson::padded_string padded(wrapped);
  od::parser parser;
  try {
    od::document doc = parser.iterate(padded);
    // Returns from the first element; the line below is reached when the text is blank and the
    // array has none.
    for (auto e : doc.get_array()) return parseTypeValue(e.value(), 0);
    return fail("type: empty");
  } catch (const DecodeFailure& f) {
    return fail(fmt::format("type: {}", f.msg));
  } catch (const simdjson::simdjson_error& e) {
    return fail(fmt::format("type: {}", e.what()));
  }
}

}  // namespace sdk::schema
