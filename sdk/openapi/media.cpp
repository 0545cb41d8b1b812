// Media types of answers and their consumers.
#include "sdk/openapi/media.h"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "sdk/core/format.h"

namespace sdk::openapi {

namespace {

// Bytes of 0x80 and up are refused whether char is signed (negative, failing the first test) or
// unsigned (failing the second).
bool isTokenChar(char c) {
  static constexpr std::string_view kSpecials = "()<>@,;:\\\"/[]?=";
  return c > 0x20 && c < 0x7f && kSpecials.find(c) == std::string_view::npos;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Cuts the longest run of token characters off the front of s. An empty result means s did not
// start with one, and s is then unchanged.
std::string_view consumeToken(std::string_view& s) {
  size_t n = 0;
  while (n < s.size() && isTokenChar(s[n])) ++n;
  auto tok = s.substr(0, n);
  s.remove_prefix(n);
  return tok;
}

// A quoted string with backslash escapes; false when it does not close.
bool consumeQuoted(std::string_view& s) {
  // Starts at 1 because the caller has already seen the opening quote at 0. A backslash skips the
  // character after it, so an escaped quote does not end the string. s moves past the closing
  // quote only on success.
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      s.remove_prefix(i + 1);
      return true;
    }
  }
  return false;
}

// "; name=value" pairs after the media type; a trailing ";" is allowed.
bool validParams(std::string_view rest) {
  // Each round takes one parameter, starting at its semicolon. For "; charset=utf-8;" the first
  // round reads the pair, and the second finds nothing after the last semicolon and accepts.
  for (;;) {
    rest = trimSpace(rest);
    if (rest.empty()) return true;
    if (rest.front() != ';') return false;
    rest.remove_prefix(1);
    rest = trimSpace(rest);
    if (rest.empty()) return true;
    if (consumeToken(rest).empty()) return false;
    rest = trimSpace(rest);
    if (rest.empty() || rest.front() != '=') return false;
    rest.remove_prefix(1);
    rest = trimSpace(rest);
    if (!rest.empty() && rest.front() == '"') {
      if (!consumeQuoted(rest)) return false;
    } else if (consumeToken(rest).empty()) {
      return false;
    }
  }
}

bool blank(std::string_view body) { return trimSpace(body).empty(); }

class JSONConsumer : public Consumer {
 public:
  Result<void> consume(std::string_view body, ConsumeTarget& target) const override {
    // A body of nothing but whitespace counts as empty and succeeds with the target untouched,
    // instead of reaching the JSON decoder.
    if (blank(body)) return {};
    return target.fromJSON(body);
  }
};

// Hands the body over undecoded, together with the media type it was registered under. The type is
// kept as a view, so the text passed in must outlive the consumer; the string literals below do.
class RawConsumer : public Consumer {
 public:
  explicit RawConsumer(std::string_view mediaType) : mediaType_(mediaType) {}
  Result<void> consume(std::string_view body, ConsumeTarget& target) const override {
    // Only a body of zero bytes is skipped here: whitespace is content for these types.
    if (body.empty()) return {};
    return target.fromRaw(mediaType_, body);
  }

 private:
  std::string_view mediaType_;
};

// The table below and the callers of consumerFor hold plain pointers to these objects, which live
// as long as the program and are not to be freed.
const JSONConsumer kJSON;
const RawConsumer kXML("application/xml");
const RawConsumer kText("text/plain");
const RawConsumer kHTML("text/html");
const RawConsumer kCSV("text/csv");
const RawConsumer kYAML("application/x-yaml");
const RawConsumer kBytes("application/octet-stream");
// Downloads: archives and images are byte streams too.
const RawConsumer kZip("application/zip");
const RawConsumer kPNG("image/png");

// Keys must be lower case, since the lookup is an exact match against a lower-cased type. Keep the
// array size in step with the entries: a size too large would leave entries with an empty type and
// a null consumer.
constexpr std::array<std::pair<std::string_view, const Consumer*>, 9> kConsumers = {{
    {"application/json", &kJSON},
    {"application/xml", &kXML},
    {"text/plain", &kText},
    {"text/html", &kHTML},
    {"text/csv", &kCSV},
    {"application/x-yaml", &kYAML},
    {"application/octet-stream", &kBytes},
    {"application/zip", &kZip},
    {"image/png", &kPNG},
}};

}  // namespace

// Splits at the first semicolon, then checks the type and the parameters separately: " Text/HTML;
// charset=utf-8" gives "text/html".
Result<std::string> parseMediaType(std::string_view contentType) {
  auto semi = contentType.find(';');
  std::string_view base = trimSpace(contentType.substr(0, semi));
  std::string type;
  for (char c : base) type += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;

  std::string_view rest = type;
  if (consumeToken(rest).empty()) return core::fail("mime: no media type");
  // A lone token without a slash, such as "text", is accepted. Once there is a slash, a subtype
  // must follow and end the string, so "text/" and "text/html/x" both fail.
  if (!rest.empty()) {
    if (rest.front() != '/') return core::fail("mime: expected slash after first token");
    rest.remove_prefix(1);
    if (consumeToken(rest).empty()) return core::fail("mime: expected token after slash");
    if (!rest.empty()) return core::fail("mime: unexpected content after media subtype");
  }
  // The semicolon itself is passed along, because validParams expects each parameter to begin with
  // one.
  if (semi != std::string_view::npos && !validParams(contentType.substr(semi))) {
    return core::fail("mime: invalid media parameter");
  }
  return type;
}

// Returns null for a type not in the table. Pass the result of parseMediaType: "Text/HTML" as
// written would not match.
const Consumer* consumerFor(std::string_view mediaType) {
  for (const auto& [type, consumer] : kConsumers) {
    if (type == mediaType) return consumer;
  }
  return nullptr;
}

// A malformed header and a well-formed type without a consumer fail with different errors. An
// empty header is the first kind, as it holds no token. On success the pointer is not null.
Result<const Consumer*> selectConsumer(std::string_view contentType) {
  auto type = parseMediaType(contentType);
  if (!type) return core::fail(core::Error::wrap("parse content type", type.error()));
  const Consumer* c = consumerFor(*type);
  if (c == nullptr) return core::fail(fmt::format("no consumer: {}", core::quote(contentType)));
  return c;
}

}  // namespace sdk::openapi
