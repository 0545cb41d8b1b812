/*
 * Turns msgpack bytes into a Value of a given type and a Value back into bytes, by two recursive
 * walks that the schema type steers. The reader moves a cursor forward over the input: decode
 * peeks at the first byte, settles null and unknown, then hands over by the type's kind, and
 * lists, maps and objects call decode again for their elements. The writer mirrors this with
 * encode, appending to one string. Both signal failure by returning false with the reason kept in
 * their DecodeError, which the two public functions turn into a Result. A reader or writer serves
 * one call, since neither resets its state.
 */
#include "sdk/schema/codec.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <set>

namespace sdk::schema {

using sdk::core::fail;
using sdk::core::Result;

namespace {

// Errors are collected on the way back up: the innermost failure sets the message and every
// level adds its step, so the happy path builds no paths.
struct DecodeError {
  std::string msg;
  // Steps from the innermost outwards, because each level adds its own after the level below has
  // failed; error() turns them round.
  Path reversed;

  // Returns false, as step does, so that a failing function can record and return in one
  // statement.
  bool set(std::string m) {
    msg = std::move(m);
    return false;
  }
  bool step(PathStep s) {
    reversed.push_back(std::move(s));
    return false;
  }
  sdk::core::Error error(std::string_view what) const {
    Path p(reversed.rbegin(), reversed.rend());
    // A failure at the root has no steps, and the path part is then left out of the text.
    if (p.empty()) return sdk::core::Error(fmt::format("{}: {}", what, msg));
    return sdk::core::Error(fmt::format("{}: {}: {}", what, formatPath(p), msg));
  }
};

// ---- msgpack reading

class MsgpackReader {
 public:
  explicit MsgpackReader(std::string_view d)
      : p_(reinterpret_cast<const uint8_t*>(d.data())), end_(p_ + d.size()) {}

  bool atEnd() const { return p_ == end_; }
  size_t remaining() const { return static_cast<size_t>(end_ - p_); }

  // Null and extension bytes are handled before the switch, so a value of any type may be null or
  // unknown. The first byte is only peeked at here, since the number, string and length readers
  // below need it to choose their form. After a failure the cursor may stand in the middle of a
  // value, so decoding can't resume.
  bool decode(const Type& t, Value& out) {
    if (atEnd()) return err_.set("unexpected end of data");
    uint8_t b = *p_;
    if (b == 0xc0) {
      ++p_;
      out = Value::null(t);
      return true;
    }
    if (isExt(b)) return decodeUnknown(t, out);
    switch (t.kind()) {
      case Type::Kind::Bool:
        if (b != 0xc2 && b != 0xc3) return err_.set("bool is required");
        ++p_;
        out = Value(b == 0xc3);
        return true;
      case Type::Kind::Number:
        return decodeNumber(out);
      case Type::Kind::String: {
        std::string_view s;
        if (!readString(s)) return err_.set("string is required");
        out = Value(std::string(s));
        return true;
      }
      case Type::Kind::List:
      case Type::Kind::Set:
        return decodeList(t, out);
      case Type::Kind::Map:
        return decodeMap(t, out);
      case Type::Kind::Object:
        return decodeObject(t, out);
      case Type::Kind::Dynamic:
        break;
    }
    return err_.set("dynamic values are not supported");
  }

  DecodeError& err() { return err_; }

 private:
  static bool isExt(uint8_t b) { return (b >= 0xd4 && b <= 0xd8) || (b >= 0xc7 && b <= 0xc9); }

  // The one bounds check for reading several bytes: when fewer than n are left, neither the cursor
  // nor at changes.
  bool take(size_t n, const uint8_t*& at) {
    if (remaining() < n) return false;
    at = p_;
    p_ += n;
    return true;
  }

  // Reads n big-endian bytes, at most 8, as an unsigned number: 01 02 gives (1 << 8) | 2 = 258.
  // Signed callers must extend the sign themselves.
  bool readBE(size_t n, uint64_t& v) {
    const uint8_t* at = nullptr;
    if (!take(n, at)) return false;
    v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | at[i];
    return true;
  }

  // Reads the length, then the type byte, then skips the payload without looking at it. The bytes
  // d4 00 00 are thus length 1, type 0 and one payload byte, which is what the writer emits for an
  // unknown.
  bool decodeUnknown(const Type& t, Value& out) {
    uint8_t b = *p_++;
    uint64_t len = 0;
    switch (b) {
      case 0xd4:
        len = 1;
        break;
      case 0xd5:
        len = 2;
        break;
      case 0xd6:
        len = 4;
        break;
      case 0xd7:
        len = 8;
        break;
      case 0xd8:
        len = 16;
        break;
      case 0xc7:
        if (!readBE(1, len)) return err_.set("unexpected end of data");
        break;
      case 0xc8:
        if (!readBE(2, len)) return err_.set("unexpected end of data");
        break;
      // Only 0xc9 gets here, because decode calls this just for the bytes isExt accepts.
      default:
        if (!readBE(4, len)) return err_.set("unexpected end of data");
        break;
    }
    uint64_t type = 0;
    if (!readBE(1, type)) return err_.set("unexpected end of data");
    const uint8_t* payload = nullptr;
    // The length is compared as 64 bits before it is narrowed to size_t, so no large length can
    // shrink into one that fits.
    if (len > remaining() || !take(static_cast<size_t>(len), payload))
      return err_.set("unexpected end of data");
    // 0 is an unknown value; 12 an unknown with refinements, which read as plain unknowns.
    if (type != 0 && type != 12)
      return err_.set(fmt::format("unsupported extension type {}", type));
    out = Value::unknown(t);
    return true;
  }

  bool decodeNumber(Value& out) {
    uint8_t b = *p_;
    // Small integers are their own byte: 0x05 is 5, and 0xe0 to 0xff read as int8_t are -32 to -1.
    if (b <= 0x7f || b >= 0xe0) {
      ++p_;
      out = Value(Number::fromInt(static_cast<int8_t>(b)));
      return true;
    }
    uint64_t u = 0;
    switch (b) {
      case 0xcc:
      case 0xcd:
      case 0xce:
      case 0xcf: {
        ++p_;
        // The low bits of the tag give the width: 0xcd - 0xcc = 1, and 1 << 1 = 2 bytes.
        if (!readBE(size_t{1} << (b - 0xcc), u)) return err_.set("unexpected end of data");
        // The upper half of the unsigned range doesn't fit fromInt's int64_t, where the cast would
        // turn it negative, so it goes through decimal text.
        if (u > static_cast<uint64_t>(INT64_MAX)) {
          auto n = Number::parse(fmt::format("{}", u));
          out = Value(*n);
        } else {
          out = Value(Number::fromInt(static_cast<int64_t>(u)));
        }
        return true;
      }
      case 0xd0:
      case 0xd1:
      case 0xd2:
      case 0xd3: {
        ++p_;
        size_t n = size_t{1} << (b - 0xd0);
        if (!readBE(n, u)) return err_.set("unexpected end of data");
        int64_t v = 0;
        // readBE fills the upper bytes with zeros, so the sign has to come from a cast at the
        // width read: d0 ff gives u = 255, and as int8_t that is -1.
        switch (n) {
          case 1:
            v = static_cast<int8_t>(u);
            break;
          case 2:
            v = static_cast<int16_t>(u);
            break;
          case 4:
            v = static_cast<int32_t>(u);
            break;
          default:
            v = static_cast<int64_t>(u);
            break;
        }
        out = Value(Number::fromInt(v));
        return true;
      }
      case 0xca: {
        ++p_;
        if (!readBE(4, u)) return err_.set("unexpected end of data");
        uint32_t bits = static_cast<uint32_t>(u);
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        return setFloat(f, out);
      }
      case 0xcb: {
        ++p_;
        if (!readBE(8, u)) return err_.set("unexpected end of data");
        double d = 0;
        std::memcpy(&d, &u, sizeof d);
        return setFloat(d, out);
      }
      default:
        break;
    }
    // A number may also come as text, the form writeNumber uses for Big. The cursor still stands
    // on the tag here, which readString needs.
    std::string_view s;
    if (!readString(s)) return err_.set("number is required");
    auto n = Number::parse(s);
    if (!n) return err_.set("number is required");
    out = Value(*n);
    return true;
  }

  bool setFloat(double d, Value& out) {
    // NaN is refused before it reaches Number; infinities are passed on to fromDouble.
    if (std::isnan(d)) return err_.set("number is required");
    out = Value(Number::fromDouble(d));
    return true;
  }

  // Accepts the str and the bin forms alike. The result is a view into the input, so callers copy
  // what they keep. On failure the header may already be consumed.
  bool readString(std::string_view& s) {
    if (atEnd()) return false;
    uint8_t b = *p_;
    uint64_t len = 0;
    if (b >= 0xa0 && b <= 0xbf) {
      ++p_;
      // The low five bits are the length: 0xa5 announces 5 bytes.
      len = b & 0x1f;
    } else if (b == 0xd9 || b == 0xc4) {
      ++p_;
      if (!readBE(1, len)) return false;
    } else if (b == 0xda || b == 0xc5) {
      ++p_;
      if (!readBE(2, len)) return false;
    } else if (b == 0xdb || b == 0xc6) {
      ++p_;
      if (!readBE(4, len)) return false;
    } else {
      return false;
    }
    const uint8_t* at = nullptr;
    if (len > remaining() || !take(static_cast<size_t>(len), at)) return false;
    s = std::string_view(reinterpret_cast<const char*>(at), static_cast<size_t>(len));
    return true;
  }

  // Element counts are checked against the bytes left (every element takes at least one), so
  // a forged length cannot make us allocate.
  bool readArrayLen(uint64_t& n) {
    // Read without a bounds check: decode has already seen that a byte is left. The same holds for
    // readMapLen.
    uint8_t b = *p_;
    if (b >= 0x90 && b <= 0x9f) {
      ++p_;
      n = b & 0x0f;
    } else if (b == 0xdc) {
      ++p_;
      if (!readBE(2, n)) return false;
    } else if (b == 0xdd) {
      ++p_;
      if (!readBE(4, n)) return false;
    } else {
      return false;
    }
    return n <= remaining();
  }

  bool readMapLen(uint64_t& n) {
    uint8_t b = *p_;
    if (b >= 0x80 && b <= 0x8f) {
      ++p_;
      n = b & 0x0f;
    } else if (b == 0xde) {
      ++p_;
      if (!readBE(2, n)) return false;
    } else if (b == 0xdf) {
      ++p_;
      if (!readBE(4, n)) return false;
    } else {
      return false;
    }
    // An entry takes at least two bytes, one for the key and one for the value. n comes from at
    // most 32 bits, so doubling it can't overflow.
    return n * 2 <= remaining();
  }

  bool decodeList(const Type& t, Value& out) {
    uint64_t n = 0;
    if (!readArrayLen(n))
      return err_.set(t.kind() == Type::Kind::List ? "a list is required" : "a set is required");
    ValueList elems;
    // Reserving is bounded by the input's size because readArrayLen has refused a count above the
    // bytes left.
    elems.reserve(static_cast<size_t>(n));
    for (uint64_t i = 0; i < n; ++i) {
      Value e;
      if (!decode(t.element(), e))
        return err_.step({PathStep::Kind::Index, "", static_cast<int64_t>(i)});
      elems.push_back(std::move(e));
    }
    out = t.kind() == Type::Kind::List ? Value::list(t.element(), std::move(elems))
                                       : Value::set(t.element(), std::move(elems));
    return true;
  }

  bool decodeMap(const Type& t, Value& out) {
    uint64_t n = 0;
    if (!readMapLen(n)) return err_.set("a map is required");
    ValueMap elems;
    for (uint64_t i = 0; i < n; ++i) {
      std::string_view k;
      if (!readString(k)) return err_.set("all keys must be strings");
      Value e;
      if (!decode(t.element(), e)) return err_.step({PathStep::Kind::Key, std::string(k), 0});
      // A repeated key replaces the earlier element, where decodeObject reports a duplicate.
      elems.insert_or_assign(std::string(k), std::move(e));
    }
    out = Value::map(t.element(), std::move(elems));
    return true;
  }

  bool decodeObject(const Type& t, Value& out) {
    uint64_t n = 0;
    if (!readMapLen(n)) return err_.set("an object is required");
    const auto& attrs = t.attributes();
    // With the count equal, and unknown and duplicate names refused below, every attribute of the
    // type must be present once the loop ends; no separate check for missing ones is needed.
    if (n != attrs.size()) {
      return err_.set(
          fmt::format("an object with {} attributes is required ({} given)", attrs.size(), n));
    }
    ValueMap elems;
    // Terraform writes an object's attributes in the order of their names, the order of both
    // maps: each is then the type's next attribute and goes at the end of the map, with no
    // search in either. Any other order is read all the same, by searching.
    auto next = attrs.begin();
    for (uint64_t i = 0; i < n; ++i) {
      std::string_view k;
      if (!readString(k)) return err_.set("all keys must be strings");
      std::string key(k);
      auto at = next != attrs.end() && next->first == key ? next : attrs.find(key);
      if (at == attrs.end()) {
        err_.set("unsupported attribute");
        return err_.step({PathStep::Kind::Attr, key, 0});
      }
      // After a search the walk resumes behind the attribute found. For a type with a, b, c and
      // input b, a, c: b is searched for and next is c, a is searched for and next is b, then c is
      // searched for too.
      next = std::next(at);
      Value e;
      if (!decode(at->second, e)) return err_.step({PathStep::Kind::Attr, key, 0});
      if (elems.empty() || elems.rbegin()->first < key) {
        elems.emplace_hint(elems.end(), std::move(key), std::move(e));
      } else if (!elems.emplace(std::move(key), std::move(e)).second) {
        err_.set("duplicate attribute");
        // The name is taken from the type, since key has been moved from by now.
        return err_.step({PathStep::Kind::Attr, at->first, 0});
      }
    }
    out = Value::object(t, std::move(elems));
    return true;
  }

  const uint8_t* p_;
  const uint8_t* end_;
  DecodeError err_;
};

// ---- msgpack writing

class MsgpackWriter {
 public:
  std::string out;

  // The type t decides the form, and v must fit it. Null and unknown come first because they have
  // no content to read. On failure out keeps what was written so far, so it is usable only after
  // true.
  bool encode(const Value& v, const Type& t) {
    if (v.isNull()) {
      out += '\xc0';
      return true;
    }
    if (!v.isKnown()) {
      // The length is given because the text holds zero bytes, at which a plain C string would
      // end.
      out.append("\xd4\x00\x00", 3);
      return true;
    }
    switch (t.kind()) {
      case Type::Kind::Bool:
        if (v.type().kind() != Type::Kind::Bool) return err_.set("bool is required");
        out += v.asBool() ? '\xc3' : '\xc2';
        return true;
      case Type::Kind::Number: {
        const Number* n = v.number();
        if (n == nullptr) return err_.set("number is required");
        writeNumber(*n);
        return true;
      }
      case Type::Kind::String:
        if (v.type().kind() != Type::Kind::String) return err_.set("string is required");
        writeString(v.asString());
        return true;
      case Type::Kind::List:
      case Type::Kind::Set: {
        auto k = v.type().kind();
        // List and set are written alike, as an array, so either may stand for the other.
        if (k != Type::Kind::List && k != Type::Kind::Set) return err_.set("a list is required");
        const auto& elems = v.asList();
        writeLen(elems.size(), 0x90, 0xdc, 0xdd);
        int64_t i = 0;
        for (const auto& e : elems) {
          if (!encode(e, t.element())) return err_.step({PathStep::Kind::Index, "", i});
          ++i;
        }
        return true;
      }
      case Type::Kind::Map: {
        auto k = v.type().kind();
        if (k != Type::Kind::Map && k != Type::Kind::Object) return err_.set("a map is required");
        writeLen(v.asMap().size(), 0x80, 0xde, 0xdf);
        for (const auto& [key, e] : v.asMap()) {
          writeString(key);
          if (!encode(e, t.element())) return err_.step({PathStep::Kind::Key, key, 0});
        }
        return true;
      }
      case Type::Kind::Object: {
        auto k = v.type().kind();
        if (k != Type::Kind::Map && k != Type::Kind::Object)
          return err_.set("an object is required");
        const auto& attrs = t.attributes();
        const auto& vals = v.asMap();
        // Both maps are in the order of their keys: one step along each instead of a search
        // per attribute, for the check and for the writing.
        {
          // The whole value is checked before the header is written. After a match at stays where
          // it is; the next key is greater, so the inner loop moves it on.
          auto at = attrs.begin();
          for (const auto& [key, e] : vals) {
            while (at != attrs.end() && at->first < key) ++at;
            if (at == attrs.end() || at->first != key) {
              err_.set("unsupported attribute");
              return err_.step({PathStep::Kind::Attr, key, 0});
            }
          }
        }
        // The count is the type's, not the value's, because attributes missing from the value are
        // written as null below. decodeObject insists on the full count.
        writeLen(attrs.size(), 0x80, 0xde, 0xdf);
        auto it = vals.begin();
        for (const auto& [key, at] : attrs) {
          writeString(key);
          while (it != vals.end() && it->first < key) ++it;
          if (it == vals.end() || it->first != key) {
            out += '\xc0';
          } else if (!encode(it->second, at)) {
            return err_.step({PathStep::Kind::Attr, key, 0});
          }
        }
        return true;
      }
      case Type::Kind::Dynamic:
        break;
    }
    return err_.set("dynamic values are not supported");
  }

  DecodeError& err() { return err_; }

 private:
  void writeBE(uint64_t v, size_t n) {
    // Highest byte first: 258 in two bytes gives 01 02. The test comes before the decrement takes
    // effect in the body, so the unsigned i stops at 0.
    for (size_t i = n; i-- > 0;) out += static_cast<char>((v >> (8 * i)) & 0xff);
  }
  // Chooses the shortest header for n elements or entries: 3 in an array is the single byte 93, 20
  // is dc 00 14.
  void writeLen(size_t n, uint8_t fix, uint8_t b16, uint8_t b32) {
    if (n < 16) {
      out += static_cast<char>(fix | n);
    } else if (n <= 0xffff) {
      out += static_cast<char>(b16);
      writeBE(n, 2);
    } else {
      out += static_cast<char>(b32);
      writeBE(n, 4);
    }
  }
  void writeString(std::string_view s) {
    size_t n = s.size();
    if (n < 32) {
      out += static_cast<char>(0xa0 | n);
    } else if (n <= 0xff) {
      out += '\xd9';
      writeBE(n, 1);
    } else if (n <= 0xffff) {
      out += '\xda';
      writeBE(n, 2);
    } else {
      out += '\xdb';
      writeBE(n, 4);
    }
    out.append(s);
  }
  // Takes the narrowest signed form that holds v: -33 becomes d0 df, while 200 exceeds int8_t and
  // becomes d1 00 c8. The one-byte case must come first, as its range lies within the next one.
  void writeInt(int64_t v) {
    if (v >= -32 && v <= 127) {
      out += static_cast<char>(static_cast<int8_t>(v));
    } else if (v >= INT8_MIN && v <= INT8_MAX) {
      out += '\xd0';
      writeBE(static_cast<uint8_t>(v), 1);
    } else if (v >= INT16_MIN && v <= INT16_MAX) {
      out += '\xd1';
      writeBE(static_cast<uint16_t>(v), 2);
    } else if (v >= INT32_MIN && v <= INT32_MAX) {
      out += '\xd2';
      writeBE(static_cast<uint32_t>(v), 4);
    } else {
      out += '\xd3';
      writeBE(static_cast<uint64_t>(v), 8);
    }
  }
  void writeNumber(const Number& n) {
    switch (n.kind()) {
      case Number::Kind::Int:
        writeInt(*n.toInt());
        return;
      case Number::Kind::Float: {
        double d = n.toDouble();
        uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof d);
        out += '\xcb';
        writeBE(bits, 8);
        return;
      }
      case Number::Kind::Big:
        // Sent as text, which decodeNumber parses back, since no msgpack number is used for this
        // kind.
        writeString(n.text());
        return;
    }
  }

  DecodeError err_;
};

}  // namespace

Result<Value> decodeMsgpack(std::string_view data, const Type& t) {
  MsgpackReader r(data);
  Value v;
  if (!r.decode(t, v)) return fail(r.err().error("msgpack"));
  // One value must fill the input exactly; bytes left over mean that data and type don't belong
  // together.
  if (!r.atEnd()) return fail("msgpack: extra data after the value");
  return v;
}

Result<std::string> encodeMsgpack(const Value& v, const Type& t) {
  MsgpackWriter w;
  if (!w.encode(v, t)) return fail(w.err().error("msgpack"));
  // A member isn't moved implicitly on return, so without std::move the whole encoding would be
  // copied.
  return std::move(w.out);
}

}  // namespace sdk::schema
