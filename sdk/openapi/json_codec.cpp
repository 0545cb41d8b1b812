// The JSON codec of models: decoding with simdjson's on-demand API and encoding, both driven by
// the field tables of model.h.
#include "sdk/openapi/json_codec.h"

#include <fmt/format.h>
#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/core/format.h"
#include "sdk/core/heap.h"
#include "sdk/core/memory_budget.h"
#include "sdk/core/utf8.h"
#include "sdk/openapi/decode_buffers.h"

namespace sdk::openapi {
namespace {

namespace od = simdjson::ondemand;
using core::Error;
using core::fail;

// ---- names for messages ----

std::string typeName(const TypeInfo& t) {
  switch (t.kind) {
    case Kind::String:
      return "string";
    case Kind::Int64:
      return "int64";
    case Kind::Int32:
      return "int32";
    case Kind::Float64:
      return "float64";
    case Kind::Bool:
      return "bool";
    case Kind::Any:
      return "interface {}";
    case Kind::Model:
      return "*" + std::string(t.model().name);
    case Kind::Embedded:
      return std::string(t.model().name);
    case Kind::Optional:
      return "*" + typeName(*t.elem);
    case Kind::List:
      return "[]" + typeName(*t.elem);
  }
  return "?";
}

const char* jsonTypeName(od::json_type jt) {
  switch (jt) {
    case od::json_type::array:
      return "array";
    case od::json_type::object:
      return "object";
    case od::json_type::number:
      return "number";
    case od::json_type::string:
      return "string";
    case od::json_type::boolean:
      return "bool";
    case od::json_type::null:
      return "null";
  }
  return "value";
}

std::string_view trimRight(std::string_view s) {
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x == y) continue;
    if ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z') return false;
  }
  return true;
}

// ---- JSON text pieces ----

void appendString(std::string& out, std::string_view s, bool html) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      bool escapeByte =
          c < 0x20 || c == '"' || c == '\\' || (html && (c == '<' || c == '>' || c == '&'));
      if (!escapeByte) {
        out.push_back(static_cast<char>(c));
      } else if (c == '"' || c == '\\') {
        out.push_back('\\');
        out.push_back(static_cast<char>(c));
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\t') {
        out += "\\t";
      } else {
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
      }
      ++i;
      continue;
    }
    // A multi-byte sequence: copied when valid UTF-8, else U+FFFD; U+2028 and U+2029 escaped.
    const core::Utf8Rune r = core::decodeUtf8(s, i);
    if (r.cp < 0) {
      out += "\\ufffd";
      ++i;
    } else if (r.cp == 0x2028 || r.cp == 0x2029) {
      out += r.cp == 0x2028 ? "\\u2028" : "\\u2029";
      i += r.size;
    } else {
      out.append(s.substr(i, r.size));
      i += r.size;
    }
  }
  out.push_back('"');
}

template <class I>
void appendInt(std::string& out, I v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// The float form of standard JSON encoders: plain decimals, an exponent below 1e-6 and from
// 1e21 on, a one-digit negative exponent without its leading zero.
Result<void> appendFloat(std::string& out, double v) {
  if (!std::isfinite(v)) return fail("json: unsupported value: " + core::formatFloat(v));
  double a = std::fabs(v);
  char buf[64];
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    size_t n = static_cast<size_t>(r.ptr - buf);
    if (n >= 4 && buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {
      buf[n - 2] = buf[n - 1];
      --n;
    }
    out.append(buf, n);
  } else {
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    out.append(buf, r.ptr);
  }
  return {};
}

// ---- decoding ----

// A decode's failure, thrown by the walk and caught where the document is read
// (decodeBracketed): the walk's success path carries nothing per value, where a Result built and
// returned for every field and list item was a good part of the decode. parse is the parser's
// own error code when the parser refused the document.
struct DecodeFailure {
  Error error;
  simdjson::error_code parse = simdjson::SUCCESS;
};

class Decoder {
 public:
  explicit Decoder(const DecodeOptions& opts)
      : opts_(opts), account_(core::MemoryAccount::current()) {
    stack_.reserve(8);
    if (account_ == nullptr) chargedTo_ = SIZE_MAX;
  }
  // The step charged ahead goes back: what stays charged is what the value takes, so a call
  // that decodes many small answers holds what they take, not a step for each.
  ~Decoder() {
    const size_t bytes = decodedBytes();
    if (account_ != nullptr && chargedTo_ > bytes) account_->release(chargedTo_ - bytes);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Where a value is read, for the messages: the model and its row (neither at the top). One
  // reference instead of the two passed down every call keeps the walk's arguments in registers.
  struct Site {
    const ModelInfo* owner = nullptr;
    const FieldInfo* field = nullptr;
  };

  // Reads the document's value v into dst.
  void read(const TypeInfo& t, void* dst, od::value& v) {
    open(t, dst, v, {});
    run();
  }

  // The rows the keys of the list's previous record matched, in their order (kNoRow for a key
  // the model does not have).
  using KeyOrder = std::vector<uint16_t>;
  static constexpr uint16_t kNoRow = UINT16_MAX;

  // One container being read. The walk keeps them in a stack of its own, so that a document
  // nested as deep as the limit lets it costs a frame of this stack per level, never one of the
  // machine's. Frames are kept for the next container at their level, with their buffers.
  struct Frame {
    enum class Of : uint8_t { Record, List, AnyArray, AnyObject };
    Of of = Of::Record;
    bool started = false;  // the first member or item has been taken
    bool records = false;  // List: its items are records, which read keys in the same order
    // Record: the list frame whose key order it follows and leaves its own in, or -1.
    int orderFrom = -1;
    size_t next = 0;                   // Record: the row expected next
    size_t keys = 0;                   // Record: keys read so far
    size_t read = 0;                   // List: items read so far
    const TypeInfo* type = nullptr;    // List
    const ModelInfo* model = nullptr;  // Record
    void* dst = nullptr;  // the record, the list, or the free-form value (null: only checked)
    Site at;              // List: where its items are read
    od::object_iterator member, members;
    od::array_iterator item, items;
    KeyOrder order;                               // List of records
    std::vector<JsonValue> values;                // AnyArray
    std::vector<JsonValue::Member> valueMembers;  // AnyObject
  };

  // The stack moves its frames when it grows: the values read so far must move along, never
  // be copied (their slots are handed out by address).
  static_assert(std::is_nothrow_move_constructible_v<Frame>);

 private:
  Frame& push(Frame::Of of) {
    if (top_ == stack_.size()) grow();
    Frame& f = stack_[top_++];
    f.of = of;
    f.started = false;
    return f;
  }
  // Out of line: a push that needs a new frame is rare, one that reuses a frame is most.
  [[gnu::noinline]] void grow() { stack_.emplace_back(); }

  // The depth of a container opened now, the document's outer array not counted.
  bool tooDeep() const { return top_ + 1 > static_cast<size_t>(kMaxDecodeDepth); }

  // Reads a scalar into dst at once; a container gets a frame, which run() reads. Inlined
  // where fields and items are read, the rest (openValue) out of line: a call into one function
  // that reads every kind saved and restored its many registers for every short scalar.
  [[gnu::always_inline]] void open(const TypeInfo& t, void* dst, od::value& v, const Site& at) {
    // A scalar is read by its typed getter (or, a string, from its text) straight away: the
    // value's JSON type is asked only when that fails, for a null or the message.
    switch (t.kind) {
      case Kind::String: {
        const char* p = v.raw_json_token().data();
        if (*p != '"') [[unlikely]]
          return mismatch(t, dst, v, at, od::json_type::string, simdjson::INCORRECT_TYPE);
        // Most strings hold no escape: their text is taken as it stands in the input, which
        // the parser has checked is valid UTF-8. Only one with an escape is unescaped.
        if (auto s = plainString(p + 1)) {
          setString(*static_cast<std::string*>(dst), *s);
          od::raw_json_string skipped;
          check(v.get_raw_json_string().get(skipped));
          return;
        }
        std::string_view s;
        check(v.get_string().get(s));
        setString(*static_cast<std::string*>(dst), s);
        return;
      }
      case Kind::Int64:
      case Kind::Int32: {
        // A failed conversion leaves the value where it was, so its text is still there to
        // quote.
        int64_t i = 0;
        if (auto e = v.get_int64().get(i)) [[unlikely]]
          return mismatch(t, dst, v, at, od::json_type::number, e);
        if (t.kind == Kind::Int32) {
          if (i < INT32_MIN || i > INT32_MAX) numberError(rawToken(v), t, at);
          *static_cast<int32_t*>(dst) = static_cast<int32_t>(i);
        } else {
          *static_cast<int64_t*>(dst) = i;
        }
        return;
      }
      case Kind::Float64: {
        // The field is written only once the read has succeeded: a null keeps what it held.
        double d = 0;
        if (auto e = v.get_double().get(d)) [[unlikely]]
          return mismatch(t, dst, v, at, od::json_type::number, e);
        *static_cast<double*>(dst) = d;
        return;
      }
      case Kind::Bool: {
        bool b = false;
        if (auto e = v.get_bool().get(b)) [[unlikely]]
          return mismatch(t, dst, v, at, od::json_type::boolean, e);
        *static_cast<bool*>(dst) = b;
        return;
      }
      default:
        break;
    }
    openValue(t, dst, v, at);
  }

  // A free-form value, an optional, a record or a list.
  [[gnu::noinline]] void openValue(const TypeInfo& t, void* dst, od::value& v, const Site& at) {
    od::json_type jt;
    check(v.type().get(jt));
    if (jt == od::json_type::null) return openNull(t, dst, v);
    switch (t.kind) {
      case Kind::String:
      case Kind::Int64:
      case Kind::Int32:
      case Kind::Float64:
      case Kind::Bool:
        break;  // read above
      case Kind::Any:
        return openAny(v, jt, static_cast<JsonValue*>(dst));
      case Kind::Optional:
        return open(*t.elem, t.emplace(dst), v, at);
      case Kind::Model:
      case Kind::Embedded: {
        if (jt != od::json_type::object) typeError(jt, t, at);
        if (tooDeep()) depthError();
        void* m = dst;
        if (t.kind == Kind::Model) {
          m = const_cast<void*>(t.get(dst));
          if (m == nullptr) {
            m = t.make(dst, arena_);
            if (overBudget()) budgetError();
          }
        }
        od::object o;
        check(v.get_object().get(o));
        const int orderFrom = std::exchange(orderFrom_, -1);
        const ModelInfo& model = t.model();
        Frame& f = push(Frame::Of::Record);
        check(o.begin().get(f.member));
        check(o.end().get(f.members));
        f.model = &model;
        f.dst = m;
        f.orderFrom = orderFrom;
        // Without a previous record keys are expected in table order.
        f.next = 0;
        f.keys = 0;
        return;
      }
      case Kind::List: {
        if (jt != od::json_type::array) typeError(jt, t, at);
        if (tooDeep()) depthError();
        t.reset(dst);
        od::array a;
        check(v.get_array().get(a));
        Frame& f = push(Frame::Of::List);
        check(a.begin().get(f.item));
        check(a.end().get(f.items));
        f.type = &t;
        f.dst = dst;
        f.at = at;
        // The records of one list are written alike, so each reads its keys in the order the
        // one before had them.
        f.records = t.elem->kind == Kind::Model || t.elem->kind == Kind::Embedded;
        f.read = 0;
        f.order.clear();
        return;
      }
    }
    failed("json: unsupported field type");
  }

  // A JSON null: a reference, an optional or a list is left empty, a free-form value null, a
  // plain value keeps what it holds.
  static void openNull(const TypeInfo& t, void* dst, od::value& v) {
    bool isNull = false;
    check(v.is_null().get(isNull));
    if (!isNull) failed("json: invalid literal");
    switch (t.kind) {
      case Kind::Optional:
      case Kind::Model:
      case Kind::List:
        t.reset(dst);
        break;
      case Kind::Any:
        *static_cast<JsonValue*>(dst) = JsonValue();
        break;
      default:
        break;
    }
  }

  // A scalar whose read as the type wanted failed with e: a null, a value of another JSON type,
  // a number the field cannot hold, or the parser's own failure.
  [[gnu::cold, gnu::noinline]] static void mismatch(const TypeInfo& t, void* dst, od::value& v,
                                                    const Site& at, od::json_type want,
                                                    simdjson::error_code e) {
    od::json_type jt;
    check(v.type().get(jt));
    if (jt == od::json_type::null) return openNull(t, dst, v);
    if (jt != want) typeError(jt, t, at);
    if (want == od::json_type::number) numberError(rawToken(v), t, at);
    check(e);
    failed("json: unknown value type");
  }

  // A free-form value, kept in out; with out null only checked (a key the model ignores).
  void openAny(od::value& v, od::json_type jt, JsonValue* out) {
    switch (jt) {
      case od::json_type::null: {
        bool isNull = false;
        check(v.is_null().get(isNull));
        if (!isNull) failed("json: invalid literal");
        if (out) *out = JsonValue();
        return;
      }
      case od::json_type::boolean: {
        bool b = false;
        check(v.get_bool().get(b));
        if (out) *out = JsonValue::boolean(b);
        return;
      }
      case od::json_type::number: {
        std::string_view raw = rawToken(v);
        double d = 0;
        check(v.get_double().get(d));
        if (out) {
          if (opts_.numbersAsFloat) {
            std::string text;
            if (auto r = appendFloat(text, d); !r) failed(std::move(r).error());
            *out = JsonValue::number(std::move(text));
          } else {
            *out = JsonValue::number(std::string(raw));
          }
        }
        return;
      }
      case od::json_type::string: {
        std::string_view s;
        check(v.get_string().get(s));
        if (out) *out = JsonValue::string(std::string(s));
        return;
      }
      case od::json_type::array: {
        if (tooDeep()) depthError();
        od::array a;
        check(v.get_array().get(a));
        Frame& f = push(Frame::Of::AnyArray);
        check(a.begin().get(f.item));
        check(a.end().get(f.items));
        f.dst = out;
        f.values.clear();
        return;
      }
      case od::json_type::object: {
        if (tooDeep()) depthError();
        od::object o;
        check(v.get_object().get(o));
        Frame& f = push(Frame::Of::AnyObject);
        check(o.begin().get(f.member));
        check(o.end().get(f.members));
        f.dst = out;
        f.valueMembers.clear();
        return;
      }
    }
    failed("json: unknown value type");
  }

  // Reads the open containers to their ends, the innermost first.
  void run() {
    while (top_ > 0) {
      const size_t at = top_ - 1;
      switch (stack_[at].of) {
        case Frame::Of::Record:
          readRecord(at);
          break;
        case Frame::Of::List:
          readList(at);
          break;
        case Frame::Of::AnyArray:
        case Frame::Of::AnyObject:
          readAny(at);
          break;
      }
    }
  }

  // Each read* goes on with the frame at index at: it returns when the container has ended
  // (the frame taken off) or when a member's value has opened a container of its own (read
  // first; the frame is taken up again after it).
  // Steps f past the member or item it was left at (it is f.member or f.item), none when the
  // frame is new.
  template <class Iterator>
  static void resume(Frame& f, Iterator& it) {
    if (f.started) {
      ++it;
    } else {
      f.started = true;
    }
  }
  // Steps f to its next member or item; false at its end.
  template <class Iterator>
  static bool advance(Frame& f, Iterator& it, const Iterator& end) {
    resume(f, it);
    return it != end;
  }

  // The frame and what the loops keep of it in locals stay put until a member or item opens a
  // container: push may move the stack, so the loops hand their state back to the frame and
  // return at once.
  void readRecord(size_t at) {
    Frame& f = stack_[at];
    const ModelInfo& m = *f.model;
    // The order lives in the list's frame, below this one.
    KeyOrder* order = f.orderFrom >= 0 ? &stack_[f.orderFrom].order : nullptr;
    size_t next = f.next;
    size_t k = f.keys;
    for (resume(f, f.member); f.member != f.members; ++f.member) {
      auto member = *f.member;
      check(member.error());
      od::field&& fl = std::move(member).value_unsafe();
      if (order != nullptr && k < order->size() && (*order)[k] != kNoRow) next = (*order)[k];
      // The raw key is compared with the rows in place, the expected row first; only a key
      // that is no row's as written (escapes, another case, unknown) is unescaped.
      const FieldInfo* fi = findRaw(m, fl.key(), next);
      if (fi == nullptr) {
        std::string_view key;
        check(fl.unescaped_key().get(key));
        fi = find(m, key, next);
      }
      const size_t row = fi == nullptr ? kNoRow : static_cast<size_t>(fi - m.fields);
      if (order != nullptr && m.count < kNoRow) {
        if (k < order->size()) {
          (*order)[k] = static_cast<uint16_t>(row);
        } else {
          order->push_back(static_cast<uint16_t>(row));
        }
      }
      ++k;
      od::value& v = fl.value();
      if (fi == nullptr) {
        od::json_type jt;
        check(v.type().get(jt));
        openAny(v, jt, nullptr);
      } else {
        next = row + 1;
        // Made here, not written into the frame and read back: a store and a wider load of the
        // same bytes stall the load until the store retires, once per field.
        const Site site{&m, fi};
        open(*fi->type, fi->addr(f.dst), v, site);
      }
      if (top_ != at + 1) {
        Frame& moved = stack_[at];
        moved.next = next;
        moved.keys = k;
        return;
      }
    }
    if (order != nullptr && k < order->size()) order->resize(k);
    --top_;
    return;
  }

  void readList(size_t at) {
    Frame& f = stack_[at];
    const TypeInfo& t = *f.type;
    const bool records = f.records;
    for (resume(f, f.item); f.item != f.items; ++f.item) {
      auto item = *f.item;
      check(item.error());
      // Taken in place: a copy of the iterator costs more than reading a short value.
      od::value&& iv = std::move(item).value_unsafe();
      // A list takes what its buffer holds, not what it fills: counted as it doubles.
      if (const size_t n = f.read++; (n & (n - 1)) == 0) {
        made_ += std::max<size_t>(n, 1) * t.elemBytes;
        if (overBudget()) budgetError();
      }
      if (records) orderFrom_ = static_cast<int>(at);
      const Site site = f.at;
      open(*t.elem, t.emplace(f.dst), iv, site);
      orderFrom_ = -1;
      if (top_ != at + 1) return;
    }
    --top_;
    return;
  }

  // A free-form array or object: its items or members, then the value they make.
  void readAny(size_t at) {
    for (;;) {
      Frame& f = stack_[at];
      const bool array = f.of == Frame::Of::AnyArray;
      if (!(array ? advance(f, f.item, f.items) : advance(f, f.member, f.members))) {
        if (f.dst != nullptr) {
          *static_cast<JsonValue*>(f.dst) = array ? JsonValue::array(std::move(f.values))
                                                  : JsonValue::object(std::move(f.valueMembers));
        }
        f.values.clear();
        f.valueMembers.clear();
        --top_;
        return;
      }
      od::value iv;
      std::string_view key;
      if (array) {
        check((*f.item).get(iv));
      } else {
        od::field fl;
        check((*f.member).get(fl));
        check(fl.unescaped_key().get(key));
        iv = fl.value();
      }
      od::json_type it;
      check(iv.type().get(it));
      JsonValue* slot = nullptr;
      if (f.dst != nullptr) {
        made_ += array ? sizeof(JsonValue) : sizeof(JsonValue::Member);
        if (overBudget()) budgetError();
        slot = array ? &f.values.emplace_back()
                     : &f.valueMembers.emplace_back(std::string(key), JsonValue()).second;
      }
      openAny(iv, it, slot);
      if (top_ != at + 1) return;
    }
  }

 public:
  // Throws the parser's failure e, if any.
  static void check(simdjson::error_code e) {
    if (e != simdjson::SUCCESS) [[unlikely]]
      simdError(e);
  }
  [[noreturn, gnu::cold, gnu::noinline]] static void simdError(simdjson::error_code e) {
    throw DecodeFailure{Error(std::string("json: ") + simdjson::error_message(e)), e};
  }

  // What the value decoded so far takes, as the budget counts it.
  size_t decodedBytes() const { return arena_.bytes() + made_; }

 private:
  [[noreturn, gnu::cold, gnu::noinline]] static void failed(Error e) {
    throw DecodeFailure{std::move(e)};
  }
  [[noreturn]] static void failed(std::string text) { failed(Error(std::move(text))); }
  [[noreturn]] static void failed(const char* text) { failed(Error(std::string(text))); }
  [[noreturn]] static void depthError() {
    failed(fmt::format("json: exceeded max depth of {}", kMaxDecodeDepth));
  }
  bool overBudget() {
    const size_t bytes = decodedBytes();
    if (bytes > opts_.maxDecodedBytes) [[unlikely]]
      return true;
    return bytes > chargedTo_ && !charge(bytes);
  }
  // Charges the call's memory account up to a step past bytes, so that the next charge comes a
  // step later; false when the account refused.
  [[gnu::noinline]] bool charge(size_t bytes) {
    constexpr size_t kStep = size_t{1} << 20;
    const size_t to = bytes + kStep;
    if (!account_->charge(to - charged())) {
      refused_ = true;
      return false;
    }
    chargedTo_ = to;
    return true;
  }
  size_t charged() const { return chargedTo_ == SIZE_MAX ? 0 : chargedTo_; }
  [[noreturn]] void budgetError() const {
    if (refused_) {
      const Error& why = *account_->failure();
      if (const auto* cap = core::errorAs<core::MemoryCapPassed>(why)) {
        failed(Error::typed(DecodedTooLarge(cap->cap)));
      }
      failed(why);
    }
    failed(Error::typed(DecodedTooLarge(opts_.maxDecodedBytes)));
  }

  // assign() goes the general way of replacing part of a string; a field is set whole.
  static void setString(std::string& dst, std::string_view s) {
    // The length comes from s, not from the callback's second argument: libstdc++ 12 passes
    // the new capacity there when the string grows.
    dst.resize_and_overwrite(s.size(), [s](char* p, size_t) {
      std::memcpy(p, s.data(), s.size());
      return s.size();
    });
  }

  // The text of a string value without escapes, or nothing; p is past its opening quote. It runs
  // from there to the next quote, which closes it when no backslash comes first (the parser has
  // found every string closed). Read eight bytes at a time: the words past the closing quote
  // stay inside the input's padding.
  static std::optional<std::string_view> plainString(const char* p) {
    if constexpr (std::endian::native == std::endian::little) {
      constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
      for (size_t n = 0;; n += 8) {
        uint64_t w;
        std::memcpy(&w, p + n, sizeof w);
        const uint64_t quote = w ^ (kOnes * '"'), backslash = w ^ (kOnes * '\\');
        // The lowest byte flagged is the first quote or backslash.
        const uint64_t hit =
            ((quote - kOnes) & ~quote & kHighs) | ((backslash - kOnes) & ~backslash & kHighs);
        if (hit != 0) {
          const size_t at = n + static_cast<size_t>(std::countr_zero(hit) / 8);
          if (p[at] != '"') return std::nullopt;
          return std::string_view(p, at);
        }
      }
    }
    size_t n = 0;
    while (p[n] != '"' && p[n] != '\\') ++n;
    if (p[n] != '"') return std::nullopt;
    return std::string_view(p, n);
  }

  // raw (a key as it stands in the input) is key followed by its closing quote. The input's
  // padding lets the words read past the end of a short key; the table's key is read only
  // within itself.
  static bool rawIs(const char* raw, std::string_view key) {
    const size_t n = key.size();
    if (n > simdjson::SIMDJSON_PADDING) {
      return od::raw_json_string(reinterpret_cast<const uint8_t*>(raw)).unsafe_is_equal(key);
    }
    if (raw[n] != '"') return false;
    const char* k = key.data();
    auto same = [raw, k](size_t at, auto word) {
      decltype(word) a, b;
      std::memcpy(&a, raw + at, sizeof a);
      std::memcpy(&b, k + at, sizeof b);
      return a == b;
    };
    if (n >= 8) {
      for (size_t i = 0; i + 8 < n; i += 8) {
        if (!same(i, uint64_t{})) return false;
      }
      return same(n - 8, uint64_t{});
    }
    if (n >= 4) return same(0, uint32_t{}) && same(n - 4, uint32_t{});
    for (size_t i = 0; i < n; ++i) {
      if (raw[i] != k[i]) return false;
    }
    return true;
  }

  // A row whose key the raw text matches byte for byte, quote included: table keys hold no
  // quote, and one ending in a backslash is left to the unescaped lookup.
  static const FieldInfo* findRaw(const ModelInfo& m, od::raw_json_string raw, size_t next) {
    const char* text = reinterpret_cast<const char*>(raw.raw());
    for (size_t n = 0, i = next; n < m.count; ++n, ++i) {
      if (i >= m.count) i = 0;
      std::string_view key = m.fields[i].key;
      if ((key.empty() || key.back() != '\\') && rawIs(text, key)) return &m.fields[i];
    }
    return nullptr;
  }
  static const FieldInfo* find(const ModelInfo& m, std::string_view key, size_t next) {
    if (next < m.count && m.fields[next].key == key) return &m.fields[next];
    for (size_t i = 0; i < m.count; ++i) {
      if (m.fields[i].key == key) return &m.fields[i];
    }
    for (size_t i = 0; i < m.count; ++i) {
      if (equalFold(m.fields[i].key, key)) return &m.fields[i];
    }
    return nullptr;
  }

  static std::string_view rawToken(od::value& v) { return trimRight(v.raw_json_token()); }

  [[noreturn]] static void fieldError(std::string what, const TypeInfo& t, const Site& at) {
    if (at.owner == nullptr) {
      failed(fmt::format("json: cannot unmarshal {} into value of type {}", what, typeName(t)));
    }
    failed(fmt::format("json: cannot unmarshal {} into field {}.{} of type {}", what,
                       at.owner->name, at.field->key, typeName(t)));
  }
  [[noreturn]] static void typeError(od::json_type jt, const TypeInfo& t, const Site& at) {
    const TypeInfo* shown = &t;
    while (shown->kind == Kind::Optional) shown = shown->elem;
    fieldError(jsonTypeName(jt), *shown, at);
  }
  [[noreturn]] static void numberError(std::string_view raw, const TypeInfo& t, const Site& at) {
    fieldError(fmt::format("number {}", raw), t, at);
  }

  const DecodeOptions& opts_;
  // The call's account, charged what the value takes as it grows, a step ahead; the value lives
  // on in the call (the payload), so what it takes stays charged when the decode ends.
  core::MemoryAccount* account_;
  size_t chargedTo_ = 0;  // charged up to here; SIZE_MAX without an account
  bool refused_ = false;
  DecodeArena arena_;
  size_t made_ = 0;  // bytes of list elements and free-form values
  // Set by a list of records for the record it reads next: the list's frame.
  int orderFrom_ = -1;
  std::vector<Frame> stack_;
  size_t top_ = 0;  // frames in use
};

// ---- encoding ----

bool isEmpty(const TypeInfo& t, const void* p) {
  switch (t.kind) {
    case Kind::String:
      return static_cast<const std::string*>(p)->empty();
    case Kind::Int64:
      return *static_cast<const int64_t*>(p) == 0;
    case Kind::Int32:
      return *static_cast<const int32_t*>(p) == 0;
    case Kind::Float64:
      return *static_cast<const double*>(p) == 0;
    case Kind::Bool:
      return !*static_cast<const bool*>(p);
    case Kind::Any:
      return static_cast<const JsonValue*>(p)->isNull();
    case Kind::Optional:
    case Kind::Model:
      return t.get(p) == nullptr;
    case Kind::List:
      return t.size(p) == 0;
    case Kind::Embedded:
      return false;
  }
  return false;
}

// Writes values as JSON. The containers being written are kept in a stack of the encoder's own,
// so a value as deep as a document may be is written without a frame per level.
class Encoder {
 public:
  Encoder(std::string& out, bool html) : out_(out), html_(html) {}

  Result<void> value(const TypeInfo& t, const void* p) {
    if (auto r = open(t, p); !r) return r;
    return run();
  }

  Result<void> object(const ModelInfo& m, const void* obj) {
    openObject(m, obj);
    return run();
  }

 private:
  struct Frame {
    enum class Of : uint8_t { Record, List, AnyArray, AnyObject };
    Of of;
    size_t next = 0;  // the row or item written next
    bool first = true;
    const ModelInfo* model = nullptr;  // Record
    const TypeInfo* type = nullptr;    // List
    const void* p = nullptr;           // the record, the list or the free-form value
  };

  void openObject(const ModelInfo& m, const void* obj) {
    out_.push_back('{');
    stack_.push_back(Frame{Frame::Of::Record, 0, true, &m, nullptr, obj});
  }

  // Writes a scalar at once; a container is opened and written by run().
  Result<void> open(const TypeInfo& t, const void* p) {
    switch (t.kind) {
      case Kind::String:
        appendString(out_, *static_cast<const std::string*>(p), html_);
        return {};
      case Kind::Int64:
        appendInt(out_, *static_cast<const int64_t*>(p));
        return {};
      case Kind::Int32:
        appendInt(out_, *static_cast<const int32_t*>(p));
        return {};
      case Kind::Float64:
        return appendFloat(out_, *static_cast<const double*>(p));
      case Kind::Bool:
        out_ += *static_cast<const bool*>(p) ? "true" : "false";
        return {};
      case Kind::Any:
        openAny(*static_cast<const JsonValue*>(p));
        return {};
      case Kind::Optional:
      case Kind::Model: {
        const void* inner = t.get(p);
        if (inner == nullptr) {
          out_ += "null";
          return {};
        }
        if (t.kind == Kind::Optional) return open(*t.elem, inner);
        openObject(t.model(), inner);
        return {};
      }
      case Kind::Embedded:
        openObject(t.model(), p);
        return {};
      case Kind::List:
        out_.push_back('[');
        stack_.push_back(Frame{Frame::Of::List, 0, true, nullptr, &t, p});
        return {};
    }
    return fail("json: unsupported field type");
  }

  void openAny(const JsonValue& v) {
    switch (v.type()) {
      case JsonValue::Type::Null:
        out_ += "null";
        return;
      case JsonValue::Type::Bool:
        out_ += v.asBool() ? "true" : "false";
        return;
      case JsonValue::Type::Number:
        out_ += v.text();
        return;
      case JsonValue::Type::String:
        appendString(out_, v.text(), html_);
        return;
      case JsonValue::Type::Array:
        out_.push_back('[');
        stack_.push_back(Frame{Frame::Of::AnyArray, 0, true, nullptr, nullptr, &v});
        return;
      case JsonValue::Type::Object:
        out_.push_back('{');
        stack_.push_back(Frame{Frame::Of::AnyObject, 0, true, nullptr, nullptr, &v});
        return;
    }
  }

  // Writes one member or item of the innermost open container, or closes it.
  Result<void> step() {
    Frame& f = stack_.back();
    switch (f.of) {
      case Frame::Of::Record: {
        const ModelInfo& m = *f.model;
        while (f.next < m.count) {
          const FieldInfo& fi = m.fields[f.next++];
          const void* p = fi.at(f.p);
          if (fi.omitEmpty && isEmpty(*fi.type, p)) continue;
          if (!f.first) out_.push_back(',');
          f.first = false;
          appendString(out_, fi.key, html_);
          out_.push_back(':');
          return open(*fi.type, p);
        }
        out_.push_back('}');
        break;
      }
      case Frame::Of::List: {
        const TypeInfo& t = *f.type;
        if (f.next < t.size(f.p)) {
          if (f.next != 0) out_.push_back(',');
          const void* item = t.at(f.p, f.next++);
          return open(*t.elem, item);
        }
        out_.push_back(']');
        break;
      }
      case Frame::Of::AnyArray: {
        const auto& items = static_cast<const JsonValue*>(f.p)->items();
        if (f.next < items.size()) {
          if (f.next != 0) out_.push_back(',');
          openAny(items[f.next++]);
          return {};
        }
        out_.push_back(']');
        break;
      }
      case Frame::Of::AnyObject: {
        const auto& members = static_cast<const JsonValue*>(f.p)->members();
        if (f.next < members.size()) {
          if (f.next != 0) out_.push_back(',');
          const auto& member = members[f.next++];
          appendString(out_, member.first, html_);
          out_.push_back(':');
          openAny(member.second);
          return {};
        }
        out_.push_back('}');
        break;
      }
    }
    stack_.pop_back();
    return {};
  }

  Result<void> run() {
    while (!stack_.empty()) {
      if (auto r = step(); !r) return r;
    }
    return {};
  }

  std::string& out_;
  bool html_;
  std::vector<Frame> stack_;
};

}  // namespace

static_assert(kDecodeRoom >= 1 + simdjson::SIMDJSON_PADDING);

namespace {
// What a set of decoding buffers keeps whatever else happens: answers of the usual size reuse
// it instead of allocating (and faulting in) anew.
constexpr size_t kKeptDecodeCapacity = 64 * 1024;

// An answer this large decodes into tens of MiB of records, and its read makes as much again of
// them, all freed when the read ends: the freed heap is watched from the decode on
// (watchFreedHeap), and again from the end of the read where the read grew large.
constexpr size_t kHeapWatchAnswer = size_t{1} << 20;

using Clock = std::chrono::steady_clock;

// What the parser's buffers take per byte of a document, at most: the index of its structure
// (four bytes a byte where every byte is one, as in a list of digits) and the buffer its strings
// are unescaped into (five thirds of a byte).
constexpr size_t kParserBytesPerByte = 6;

// simdjson's parser, whose index of a document's structure takes about four bytes per byte of
// the document, and the copy of a document decoded from text held elsewhere.
struct DecodeBuffers {
  od::parser parser;
  std::vector<char> input;
  Clock::time_point lastLarge;  // when the set last served an answer past the kept size

  size_t capacity() const { return parser.capacity() + input.capacity(); }
  // What the set holds in memory, about.
  size_t footprint() const { return kParserBytesPerByte * parser.capacity() + input.capacity(); }
  bool large() const {
    return parser.capacity() > kKeptDecodeCapacity || input.capacity() > kKeptDecodeCapacity;
  }
  void trim() {
    if (parser.capacity() > kKeptDecodeCapacity) parser = od::parser();
    if (input.capacity() > kKeptDecodeCapacity) input = std::vector<char>();
  }
};

// The sets no decode is using, for the next decode on any thread. Mapping and faulting in a
// large answer's buffers anew for each answer cost more than decoding it, so a set keeps what it
// grew to; one grown past kKeptDecodeCapacity is let go of once no answer that large has come
// to it for the idle time, by a thread that runs only while such a set waits. A run of large
// answers maps them once, within one call or across calls, and the largest answer leaves
// nothing of its size behind for the rest of the run. There are never more sets than decodes
// that ran at once.
class DecodeBufferPool {
 public:
  // The smallest idle set whose parser holds size bytes, else the largest (which grows), else a
  // new one.
  std::unique_ptr<DecodeBuffers> take(size_t size) {
    std::unique_lock lock(mu_);
    size_t best = sets_.size();
    for (size_t i = 0; i < sets_.size(); ++i) {
      if (best == sets_.size() || better(*sets_[i], *sets_[best], size)) best = i;
    }
    if (best == sets_.size()) {
      lock.unlock();
      return std::make_unique<DecodeBuffers>();
    }
    auto set = std::move(sets_[best]);
    sets_[best] = std::move(sets_.back());
    sets_.pop_back();
    return set;
  }

  // answer: the bytes of the answer the set has just served.
  void give(std::unique_ptr<DecodeBuffers> set, size_t answer) {
    std::unique_lock lock(mu_);
    if (set->large()) {
      const bool waits = idle_ > std::chrono::milliseconds::zero();
      if (!waits || keepsTooMuch(*set)) {
        lock.unlock();
        set->trim();
        lock.lock();
      }
      // A set let go of at once still leaves the heap its answer's read frees to be given back.
      if (waits) {
        const Clock::time_point now = Clock::now();
        if (answer > kKeptDecodeCapacity && set->large()) set->lastLarge = now;
        if (answer >= kHeapWatchAnswer) core::watchFreedHeap();
        if (reaping_) {
          cv_.notify_one();
        } else {
          startReaper();
        }
      }
    }
    sets_.push_back(std::move(set));
  }

  size_t idleCapacity() {
    std::lock_guard lock(mu_);
    size_t bytes = 0;
    for (const auto& set : sets_) bytes += set->capacity();
    return bytes;
  }

  void setIdle(std::chrono::milliseconds idle) {
    std::lock_guard lock(mu_);
    idle_ = idle;
    cv_.notify_one();
  }

 private:
  // Called with mu_ held. Idle sets are nobody's charge on the process's memory budget: past an
  // eighth of it together (the buffers of a 20 MB answer by default), a large set is let go of
  // at once.
  bool keepsTooMuch(const DecodeBuffers& set) const {
    size_t idle = set.footprint();
    for (const auto& s : sets_) {
      if (s->large()) idle += s->footprint();
    }
    return idle > core::MemoryBudget::process().limit() / 8;
  }

  static bool better(const DecodeBuffers& a, const DecodeBuffers& b, size_t size) {
    const size_t ca = a.parser.capacity(), cb = b.parser.capacity();
    if ((ca >= size) != (cb >= size)) return ca >= size;
    return ca >= size ? ca < cb : ca > cb;
  }

  // Called with mu_ held. Without a thread the sets stay until the next one can start: memory
  // kept longer, nothing lost.
  void startReaper() {
    try {
      std::thread([this] { reap(); }).detach();
      reaping_ = true;
    } catch (const std::system_error&) {
    }
  }

  void reap() {
    std::unique_lock lock(mu_);
    for (;;) {
      const Clock::time_point now = Clock::now();
      std::optional<Clock::time_point> next;
      std::vector<std::unique_ptr<DecodeBuffers>> due;
      for (auto& set : sets_) {
        if (!set->large()) continue;
        const Clock::time_point at = set->lastLarge + idle_;
        if (at <= now) {
          due.push_back(std::move(set));
        } else if (!next || at < *next) {
          next = at;
        }
      }
      if (!due.empty()) {
        std::erase(sets_, nullptr);
        // Unmapping takes a while: other decodes go on meanwhile (one may make a set anew).
        lock.unlock();
        for (auto& set : due) set->trim();
        lock.lock();
        for (auto& set : due) sets_.push_back(std::move(set));
        continue;
      }
      if (!next) {
        // A large set in use starts another thread when it comes back.
        reaping_ = false;
        return;
      }
      cv_.wait_until(lock, *next);
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<DecodeBuffers>> sets_;
  std::chrono::milliseconds idle_ = kDecodeBuffersIdle;
  bool reaping_ = false;
  // Until when, and when next, the freed heap is given back (none: the epoch).
};

// Never destroyed: the thread that lets sets go may still wait on it while the process exits.
DecodeBufferPool& pool() {
  static auto* p = new DecodeBufferPool;
  return *p;
}

// A set from the pool for one document of size bytes, given back when done.
class DecodeLease {
 public:
  // copied: the document is copied into the set's input buffer.
  DecodeLease(size_t size, bool copied) : size_(size), set_(pool().take(size)) {
    if (size <= kKeptDecodeCapacity) return;
    account_ = core::MemoryAccount::current();
    if (account_ == nullptr) return;
    const size_t bytes = kParserBytesPerByte * size + (copied ? size : 0);
    if (!account_->charge(bytes)) {
      refused_ = account_->failure();
      account_ = nullptr;
      return;
    }
    charged_ = bytes;
  }
  // The pool is told the answer's bytes with its brackets and room.
  ~DecodeLease() {
    pool().give(std::move(set_), size_ + 1 + kDecodeRoom);
    if (account_ != nullptr) account_->release(charged_);
  }
  // Why the call's memory account refused the buffers, when it did.
  const std::optional<Error>& refused() const { return refused_; }
  DecodeLease(const DecodeLease&) = delete;
  DecodeLease& operator=(const DecodeLease&) = delete;
  DecodeBuffers& operator*() const { return *set_; }
  DecodeBuffers* operator->() const { return set_.get(); }

 private:
  size_t size_;
  std::unique_ptr<DecodeBuffers> set_;
  core::MemoryAccount* account_ = nullptr;
  size_t charged_ = 0;
  std::optional<Error> refused_;
};

// buf holds the document with a free byte before it and kDecodeRoom after it. The document is
// wrapped in an array so that scalar documents decode like any other value, and so that
// trailing content shows up as a second element. The walk's failures are caught here. refused
// is set when the parser refused the text of the document.
Result<void> decodeBracketed(od::parser& parser, const TypeInfo& t, void* dst, char* buf,
                             size_t size, const DecodeOptions& opts, bool& refused) {
  const size_t length = size + 2;
  buf[0] = '[';
  buf[length - 1] = ']';
  // What follows the document is read by the parser's wide loads, never as JSON.
  std::memset(buf + length, 0, simdjson::SIMDJSON_PADDING);
  Decoder dec(opts);
  struct Counted {
    const Decoder& dec;
    size_t* out;
    ~Counted() {
      if (out != nullptr) *out = dec.decodedBytes();
    }
  } counted{dec, opts.decoded};
  try {
    od::document doc;
    Decoder::check(parser.iterate(buf, length, length + simdjson::SIMDJSON_PADDING).get(doc));
    od::array outer;
    Decoder::check(doc.get_array().get(outer));
    size_t count = 0;
    for (auto item : outer) {
      od::value v;
      Decoder::check(std::move(item).get(v));
      if (++count > 1) return fail("json: invalid character after top-level value");
      dec.read(t, dst, v);
    }
    if (count == 0) return fail("json: unexpected end of JSON input");
    // Past the end of the input is where a complete document leaves the iterator.
    const char* rest = nullptr;
    if (doc.current_location().get(rest) == simdjson::SUCCESS) {
      return fail("json: invalid character after top-level value");
    }
    return {};
  } catch (DecodeFailure& failure) {
    // The parser refuses the text as it stands: an invalid UTF-8 byte anywhere, or a string it
    // cannot unescape (a lone surrogate among other faults).
    refused = failure.parse == simdjson::UTF8_ERROR || failure.parse == simdjson::STRING_ERROR;
    return fail(std::move(failure.error));
  }
}

int hex4(const char* p) {
  int v = 0;
  for (int k = 0; k < 4; ++k) {
    const char c = p[k];
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (d < 0) return -1;
    v = v << 4 | d;
  }
  return v;
}

// The document as the platform's other clients read it, into out as decodeBracketed takes it
// (a free byte, the text, kDecodeRoom): inside strings each byte that starts no valid UTF-8
// sequence becomes U+FFFD, and each escaped surrogate that is not the first half of a pair
// followed by its second becomes \ufffd. Every other byte is copied as it stands, escapes and
// what lies outside strings included, so the structure is the same and a document malformed in
// any other way stays malformed. False when nothing needed replacing.
bool repairText(std::string_view in, std::string& out) {
  out.reserve(1 + in.size() + in.size() / 4 + kDecodeRoom);
  out.assign(1, '\0');
  bool changed = false, inString = false;
  const size_t n = in.size();
  for (size_t i = 0; i < n;) {
    if (!inString) {
      // Up to and with the quote that opens the next string.
      const void* quote = std::memchr(in.data() + i, '"', n - i);
      const size_t end =
          quote ? static_cast<size_t>(static_cast<const char*>(quote) - in.data()) + 1 : n;
      out.append(in, i, end - i);
      i = end;
      inString = quote != nullptr;
      continue;
    }
    size_t plain = i;
    while (plain < n && in[plain] != '"' && in[plain] != '\\' &&
           static_cast<unsigned char>(in[plain]) < 0x80) {
      ++plain;
    }
    if (plain > i) {
      out.append(in, i, plain - i);
      i = plain;
      continue;
    }
    const char c = in[i];
    if (c == '"') {
      inString = false;
      out.push_back(c);
      ++i;
      continue;
    }
    if (c == '\\') {
      const int cp = n - i >= 6 && in[i + 1] == 'u' ? hex4(&in[i + 2]) : -1;
      if (cp >= 0xD800 && cp <= 0xDFFF) {
        int low = -1;
        if (cp < 0xDC00 && n - i >= 12 && in[i + 6] == '\\' && in[i + 7] == 'u') {
          low = hex4(&in[i + 8]);
        }
        if (low >= 0xDC00 && low <= 0xDFFF) {
          out.append(in.substr(i, 12));
          i += 12;
        } else {
          out += "\\ufffd";
          i += 6;
          changed = true;
        }
        continue;
      }
      // Any other escape, sound or not, is left to the parser: the backslash and the byte it
      // escapes, so an escaped quote never ends the string here.
      out.push_back(c);
      ++i;
      if (i < n && static_cast<unsigned char>(in[i]) < 0x80) out.push_back(in[i++]);
      continue;
    }
    const core::Utf8Rune r = core::decodeUtf8(in, i);
    if (r.cp < 0) {
      out += core::kReplacementUtf8;
      ++i;
      changed = true;
    } else {
      out.append(in.substr(i, r.size));
      i += r.size;
    }
  }
  out.append(kDecodeRoom, '\0');
  return changed;
}

// The document in buf (as decodeBracketed takes it), with the parser of buffers. Valid text
// takes the parser's fast path alone; only a document it refuses for its text is repaired
// (repairText) and read once more. The first walk may have filled part of dst: the second reads
// the same keys in the same order up to there and sets them again.
Result<void> decodeDocument(DecodeBuffers& buffers, const TypeInfo& t, void* dst, char* buf,
                            size_t size, const DecodeOptions& opts) {
  bool refused = false;
  auto r = decodeBracketed(buffers.parser, t, dst, buf, size, opts, refused);
  if (r || !refused) return r;
  std::string repaired;
  if (!repairText(std::string_view(buf + 1, size), repaired)) return r;
  return decodeBracketed(buffers.parser, t, dst, repaired.data(), repaired.size() - 1 - kDecodeRoom,
                         opts, refused);
}
}  // namespace

Result<void> decodeJSON(const TypeInfo& t, void* dst, JsonInput json, const DecodeOptions& opts) {
  const std::string_view text = json.text();
  DecodeLease buffers(text.size(), json.room() == nullptr);
  if (const auto& refused = buffers.refused()) {
    if (const auto* cap = core::errorAs<core::MemoryCapPassed>(*refused)) {
      return core::fail(Error::typed(DecodedTooLarge(cap->cap)));
    }
    return core::fail(*refused);
  }
  if (json.room() != nullptr) {
    return decodeDocument(*buffers, t, dst, json.room() - 1, text.size(), opts);
  }
  std::vector<char>& input = buffers->input;
  if (input.size() < text.size() + 1 + kDecodeRoom) input.resize(text.size() + 1 + kDecodeRoom);
  std::memcpy(input.data() + 1, text.data(), text.size());
  return decodeDocument(*buffers, t, dst, input.data(), text.size(), opts);
}

std::string DecodedTooLarge::message() const {
  if (limit % (size_t{1} << 20) != 0) {
    return fmt::format("the answer's decoded form would pass {} bytes", limit);
  }
  return fmt::format("the answer's decoded form would pass {} bytes ({} MiB)", limit, limit >> 20);
}

size_t idleDecodeCapacity() { return pool().idleCapacity(); }

void setDecodeBuffersIdle(std::chrono::milliseconds idle) { pool().setIdle(idle); }

Result<void> encodeJSON(const TypeInfo& t, const void* src, std::string& out, bool escapeHTML) {
  Encoder enc(out, escapeHTML);
  return enc.value(t, src);
}

Result<std::string> marshalModel(const ModelInfo& m, const void* model) {
  std::string out;
  Encoder enc(out, true);
  if (auto r = enc.object(m, model); !r) return fail(r.error());
  return out;
}

namespace {

// Decodes an answer into a value held by the caller; handed the whole body it was read into,
// in place.
class JsonTarget final : public ConsumeTarget {
 public:
  JsonTarget(const TypeInfo& t, void* dst, JsonInput body, const DecodeOptions& opts)
      : t_(t), dst_(dst), body_(body), opts_(opts) {}
  Result<void> fromJSON(std::string_view json) override {
    const std::string_view body = body_.text();
    if (json.data() == body.data() && json.size() == body.size()) {
      return decodeJSON(t_, dst_, body_, opts_);
    }
    return decodeJSON(t_, dst_, json, opts_);
  }

 private:
  const TypeInfo& t_;
  void* dst_;
  JsonInput body_;
  DecodeOptions opts_;
};

// Text: one JSON string from a JSON answer, the bytes themselves from a text (or other raw)
// answer.
class TextTarget final : public ConsumeTarget {
 public:
  explicit TextTarget(std::string& dst) : dst_(dst) {}
  Result<void> fromJSON(std::string_view json) override {
    return decodeJSON(TypeOf<std::string>::info, &dst_, json);
  }
  Result<void> fromRaw(std::string_view, std::string_view bytes) override {
    dst_.assign(bytes);
    return {};
  }

 private:
  std::string& dst_;
};

}  // namespace

Result<void> detail::readJsonPayload(const ClientResponse& response, const Consumer& consumer,
                                     const TypeInfo& t, void* dst) {
  // The body lands after a free byte, and the room after it is made once it is all there:
  // within the string's spare capacity as a rule, so the decoder has no copy to make.
  std::string storage(1, '\0');
  if (auto r = response.readAll(storage); !r) return r;
  const size_t size = storage.size() - 1;
  storage.resize(storage.size() + kDecodeRoom);
  const JsonInput body = JsonInput::inPlace(storage.data() + 1, size);
  DecodeOptions opts;
  opts.decoded = response.decoded;
  JsonTarget target(t, dst, body, opts);
  return consumer.consume(body.text(), target);
}

Result<void> detail::readTextPayload(const ClientResponse& response, const Consumer& consumer,
                                     std::string& dst) {
  dst.clear();
  std::string body;
  if (auto r = response.readAll(body); !r) return r;
  TextTarget target(dst);
  return consumer.consume(body, target);
}

Result<void> detail::copyDownload(const ClientResponse& response, std::ostream* dst) {
  if (dst == nullptr) return fail("no output stream for the download");
  return response.copyTo([dst](std::string_view chunk) -> Result<void> {
    dst->write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (!*dst) return fail("writing the download to the output stream failed");
    return {};
  });
}

std::string_view detail::trimNul(std::string_view data) {
  while (!data.empty() && data.front() == '\0') data.remove_prefix(1);
  while (!data.empty() && data.back() == '\0') data.remove_suffix(1);
  return data;
}

}  // namespace sdk::openapi
