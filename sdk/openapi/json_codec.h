#pragma once
// The JSON codec of models and free-form values, driven by their field tables (model.h). Two
// ways in decode: readPayload, for the payload of an answer, and decodeJSON, for any value
// from bytes. Decoders fail as values; nothing they throw inside leaves them.
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "sdk/core/error.h"
#include "sdk/core/result.h"
#include "sdk/openapi/model.h"
#include "sdk/openapi/runtime.h"

namespace sdk::openapi {

// ---- bounds ----

// What the records, list elements and free-form values one document decodes into may take.
// An answer's bytes are bounded (kMaxAnswerBytes), but not what is made of them: a row that
// holds nothing ("{}", three bytes with its comma) still makes a whole record of its model, a
// few hundred bytes. Full rows take more text than memory (a key and its value are longer than
// the field they fill), so 32 MiB of them decode into a fraction of this.
inline constexpr size_t kMaxDecodedBytes = size_t{256} << 20;

// The failure of a decode whose value would take more than its budget: "the answer's decoded
// form would pass 268435456 bytes (256 MiB)".
class DecodedTooLarge : public core::ErrorPayload {
 public:
  explicit DecodedTooLarge(size_t limit) : limit(limit) {}
  std::string message() const override;
  size_t limit;
};

// Deeper nesting than this fails to decode (cleanly), whatever the model. The walks over
// documents and decoded values keep their place on the heap, not the machine's stack, so a value
// as deep as this is read, written, checked and freed on a small stack too; the bound keeps their
// memory in proportion to the document.
inline constexpr int kMaxDecodeDepth = 10000;

struct DecodeOptions {
  // Numbers inside free-form values are read as 64-bit floats (and written back in the float
  // form) instead of keeping their text; unmarshalBinary reads so.
  bool numbersAsFloat = false;
  // Past this many bytes of decoded value (records, the buffers of lists as they grow and
  // free-form values; the text of strings, bounded by the document's, not counted) the decode
  // fails with DecodedTooLarge.
  size_t maxDecodedBytes = kMaxDecodedBytes;
  // When given, receives what the decoded value takes as that budget counts it: a read counts
  // on from there what it builds of the value.
  size_t* decoded = nullptr;
};

// ---- decoding ----

// The closing bracket the decoder puts around a document, and the parser's padding.
inline constexpr size_t kDecodeRoom = 1 + 64;

// The bytes of one document. Text held elsewhere is copied into the decoder's own buffer first;
// a document made inPlace is decoded where it lies: the byte before data and the kDecodeRoom
// bytes after data + size belong to its owner and are the decoder's to write (an answer's body
// is read into one so).
class JsonInput {
 public:
  JsonInput(std::string_view text) : text_(text) {}
  JsonInput(const std::string& text) : text_(text) {}
  JsonInput(const char* text) : text_(text) {}
  static JsonInput inPlace(char* data, size_t size) {
    JsonInput in{std::string_view(data, size)};
    in.room_ = data;
    return in;
  }

  std::string_view text() const { return text_; }
  // The first byte of the text, writable with the room around it; null for text held elsewhere.
  char* room() const { return room_; }

 private:
  std::string_view text_;
  char* room_ = nullptr;
};

// Decodes json into the value of type t at dst: a model by value (EmbeddedOf<M>::info), a
// reference, a list, text, a free-form value (typeOf<JsonValue>()). A JSON null leaves dst
// empty; keys the model does not declare are ignored; a value of the wrong JSON type, or a
// number an integer field cannot hold exactly, fails with an error naming the field. Text in
// strings is read as Go's decoder reads it: each byte that starts no valid UTF-8 sequence, and
// each escaped surrogate that is not half of a pair, becomes U+FFFD.
Result<void> decodeJSON(const TypeInfo& t, void* dst, JsonInput json,
                        const DecodeOptions& opts = {});

namespace detail {
template <class T>
struct IsRecordRef : std::false_type {};
template <class M>
struct IsRecordRef<std::shared_ptr<M>> : std::true_type {};

Result<void> readJsonPayload(const ClientResponse& response, const Consumer& consumer,
                             const TypeInfo& t, void* dst);
Result<void> readTextPayload(const ClientResponse& response, const Consumer& consumer,
                             std::string& dst);
Result<void> copyDownload(const ClientResponse& response, std::ostream* dst);
std::string_view trimNul(std::string_view data);
}  // namespace detail

// The payload of a typed response, read from the answer's body: a fresh record, text, a list or
// a free-form value from the whole body (a body cut off or stalled fails here, and only here),
// what it takes counted where the response says; or, for a download, the body copied into the
// caller's stream (which the reader has put in place) chunk by chunk as it arrives, whatever its
// media type. An empty body leaves the payload empty (a record: fresh).
template <class T>
Result<void> readPayload(const ClientResponse& response, const Consumer& consumer, T& dst) {
  if constexpr (std::is_same_v<T, std::ostream*>) {
    return detail::copyDownload(response, dst);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return detail::readTextPayload(response, consumer, dst);
  } else if constexpr (detail::IsRecordRef<T>::value) {
    // Made here, not in the decode's blocks: a JSON null answer leaves it empty, not absent.
    using M = typename T::element_type;
    dst = std::make_shared<M>();
    return detail::readJsonPayload(response, consumer, EmbeddedOf<M>::info, dst.get());
  } else {
    dst = T{};
    return detail::readJsonPayload(response, consumer, TypeOf<T>::info, &dst);
  }
}

// ---- encoding ----

// Appends the JSON of the value; "<", ">" and "&" become \u003c, \u003e, \u0026 when
// escapeHTML. NaN and infinities fail ("json: unsupported value: NaN").
Result<void> encodeJSON(const TypeInfo& t, const void* src, std::string& out, bool escapeHTML);
// Standard JSON (HTML characters escaped, no final newline).
Result<std::string> marshalModel(const ModelInfo& m, const void* model);

// A request body encoding a value of type T (a model reference, a list, a primitive).
template <class T>
class JsonBody final : public BodyPayload {
 public:
  explicit JsonBody(T v) : v_(std::move(v)) {}
  Result<void> writeJSON(std::string& out, bool escapeHTML) const override {
    return encodeJSON(TypeOf<T>::info, &v_, out, escapeHTML);
  }
  Result<void> writeText(std::string& out) const override {
    if constexpr (std::is_same_v<T, std::string>) {
      out += v_;
      return {};
    } else {
      return BodyPayload::writeText(out);
    }
  }

 private:
  T v_;
};
template <class T>
std::shared_ptr<const BodyPayload> jsonBody(T v) {
  return std::make_shared<JsonBody<T>>(std::move(v));
}

// ---- the binary form generated models forward MarshalBinary and UnmarshalBinary to ----

template <class M>
Result<std::string> marshalBinary(const M& m) {
  return marshalModel(M::info(), &m);
}
// Absent: no bytes, no error.
template <class M>
Result<std::string> marshalBinary(const std::shared_ptr<M>& m) {
  if (!m) return std::string();
  return marshalModel(M::info(), m.get());
}
// data without the NUL bytes at either end, its free-form numbers as floats, decoded into a
// fresh record that replaces dst only on success.
template <class M>
Result<void> unmarshalBinary(M& dst, std::string_view data) {
  M fresh;
  DecodeOptions opts;
  opts.numbersAsFloat = true;
  if (auto r = decodeJSON(EmbeddedOf<M>::info, &fresh, detail::trimNul(data), opts); !r) return r;
  dst = std::move(fresh);
  return {};
}

}  // namespace sdk::openapi
