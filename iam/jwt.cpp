#include "iam/jwt.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "sdk/openapi/json_codec.h"

namespace iam {

using sdk::core::Error;
using sdk::core::fail;
using sdk::core::Result;
using sdk::openapi::JsonValue;

namespace {

constexpr std::string_view kParseFailed = "failed to parse JWT (unverified)";

// Algorithm names a compact token may carry. "none" is known too: nothing is verified anyway.
constexpr std::array<std::string_view, 14> kSigningMethods = {
    "HS256", "HS384", "HS512", "RS256", "RS384", "RS512", "ES256",
    "ES384", "ES512", "PS256", "PS384", "PS512", "EdDSA", "none"};

int base64URLValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// base64url with optional padding.
Result<std::string> decodeBase64URL(std::string_view s) {
  size_t len = s.size();
  if (len % 4 == 0 && len >= 2) {
    if (s[len - 1] == '=') --len;
    if (s[len - 1] == '=') --len;
  }
  if (len % 4 == 1) return fail(fmt::format("illegal base64 data at input byte {}", len - 1));
  std::string out;
  out.reserve(len * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < len; ++i) {
    int v = base64URLValue(s[i]);
    if (v < 0) return fail(fmt::format("illegal base64 data at input byte {}", i));
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

Result<JsonValue> parseJSON(std::string_view text) {
  JsonValue v;
  if (auto r = sdk::openapi::decodeJSON(sdk::openapi::typeOf<JsonValue>(), &v, text); !r)
    return fail(r.error());
  return v;
}

// A segment that must hold a JSON object; null counts as an empty one.
Result<std::shared_ptr<const JsonValue>> decodeSegment(std::string_view seg,
                                                       std::string_view what) {
  auto raw = decodeBase64URL(seg);
  if (!raw)
    return fail(fmt::format("token is malformed: could not base64 decode {}: {}", what,
                            raw.error().text()));
  auto v = parseJSON(*raw);
  if (!v)
    return fail(
        fmt::format("token is malformed: could not JSON decode {}: {}", what, v.error().text()));
  if (v->isNull()) return std::make_shared<const JsonValue>(JsonValue::object({}));
  if (v->type() == JsonValue::Type::Object) return std::make_shared<const JsonValue>(std::move(*v));
  return fail(fmt::format("token is malformed: could not JSON decode {}: not a JSON object", what));
}

Result<Token> decode(std::string_view text) {
  std::array<std::string_view, 3> seg;
  size_t n = 0;
  for (size_t start = 0;;) {
    size_t dot = text.find('.', start);
    std::string_view piece = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (n == seg.size())
      return fail("token is malformed: token contains an invalid number of segments");
    seg[n++] = piece;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (n != seg.size())
    return fail("token is malformed: token contains an invalid number of segments");

  Token t;
  t.Raw = std::string(text);
  auto header = decodeSegment(seg[0], "header");
  if (!header) return fail(header.error());
  t.Header = *header;
  auto claims = decodeSegment(seg[1], "claim");
  if (!claims) return fail(claims.error());
  t.Claims = *claims;

  const JsonValue* alg = t.Header->find("alg");
  const std::string* name =
      alg != nullptr && alg->type() == JsonValue::Type::String ? &alg->text() : nullptr;
  if (name == nullptr) return fail("token is unverifiable: signing method (alg) is unspecified");
  bool known = false;
  for (auto m : kSigningMethods) known = known || m == *name;
  if (!known) return fail("token is unverifiable: signing method (alg) is unavailable");
  t.Method = *name;
  t.Signature = std::string(seg[2]);
  return t;
}

}  // namespace

Result<JWT> ParseJWTUnverified(std::string_view text) {
  auto t = decode(text);
  if (!t) return fail(Error::wrap(kParseFailed, t.error()));
  return JWT(std::move(*t));
}

Result<TimeSeconds> JWT::Expiry() const {
  if (!token->Claims) return fail("invalid JWT: no standard claims found");
  const JsonValue* exp = token->Claims->find("exp");
  if (exp == nullptr || exp->type() != JsonValue::Type::Number) {
    return fail("invalid JWT: invalid exp claim");
  }
  // Read as a float64, as a JSON decoder into untyped values reads a number; the decoder has
  // checked its text and refused one too large for a float64, and one too small reads as zero.
  const std::string& text = exp->text();
  double number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  // Out-of-range values saturate instead of overflowing the conversion.
  constexpr double kLimit = 9.2e18;
  double v = std::trunc(number);
  int64_t secs = v >= kLimit    ? std::numeric_limits<int64_t>::max()
                 : v <= -kLimit ? std::numeric_limits<int64_t>::min()
                                : static_cast<int64_t>(v);
  return TimeSeconds(std::chrono::seconds(secs));
}

std::string JWT::MarshalJSON() const {
  std::string out;
  // Written as the codec writes every JSON string; only a NaN fails, which no text is.
  (void)sdk::openapi::encodeJSON(sdk::openapi::TypeOf<std::string>::info, &token->Raw, out, true);
  return out;
}

Result<void> JWT::UnmarshalJSON(std::string_view data) {
  constexpr std::string_view kPrefix = "failed to unmarshal JWT from JSON";
  auto v = parseJSON(data);
  if (!v) return fail(Error::wrap(kPrefix, v.error()));
  if (v->type() != JsonValue::Type::String) {
    return fail(Error::wrap(kPrefix, Error("JSON value is not a string")));
  }
  auto parsed = ParseJWTUnverified(v->text());
  if (!parsed) return fail(Error::wrap(kPrefix, parsed.error()));
  *this = std::move(*parsed);
  return {};
}

std::string formatLocalTime(TimeSeconds t) {
  try {
    auto secs = t.time_since_epoch().count();
    std::tm local = fmt::localtime(static_cast<std::time_t>(secs));
    // The offset is the local wall clock less the instant: Windows' %z would print the zone's
    // name where every other system prints "+hhmm".
    using namespace std::chrono;
    auto day = sys_days{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
    long long wall = static_cast<long long>(day.time_since_epoch().count()) * 86400 +
                     local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    long long minutes = (wall - static_cast<long long>(secs)) / 60;
    return fmt::format("{:%Y-%m-%d %H:%M:%S} {}{:02}{:02} {:%Z}", local, minutes < 0 ? '-' : '+',
                       std::llabs(minutes) / 60, std::llabs(minutes) % 60, local);
  } catch (const std::exception&) {
    // Beyond what the C library can break down.
    return fmt::format("{} seconds since the epoch", t.time_since_epoch().count());
  }
}

}  // namespace iam
