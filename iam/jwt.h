#pragma once
// The bearer token. Its signature is never checked here (the platform checks it); the provider
// needs only its raw text, to send it, and its "exp" claim, to know when to renew it.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "sdk/core/result.h"
#include "sdk/openapi/json_value.h"

namespace iam {

// The longest token sent: servers refuse request headers of more than some KiB (libcurl itself
// refuses one of about 1 MB), so a longer one is refused where it comes in, naming where it came
// from, rather than failing every request. It also bounds what each request holds of it.
inline constexpr size_t kMaxJWTBytes = size_t{16} << 10;

// The payload of the failure of a renewal whose answer is a token longer than kMaxJWTBytes: a
// renewal tried again would get one alike, so none is tried.
class JWTTooLong : public sdk::core::ErrorPayload {
 public:
  std::string message() const override { return "the token is too long to send"; }
};

// Seconds since the Unix epoch; printed in the local time zone.
using TimeSeconds = std::chrono::sys_seconds;

// The decoded token. Valid is always false: nothing is verified.
struct Token {
  std::string Raw;
  std::string Method;  // the header's "alg"
  // JSON objects, as the API's codec decodes free-form values: numbers keep their text.
  std::shared_ptr<const sdk::openapi::JsonValue> Header;
  std::shared_ptr<const sdk::openapi::JsonValue> Claims;  // null for a JWT that was never parsed
  std::string Signature;
  bool Valid = false;
};

class JWT {
 public:
  JWT() : token(std::make_shared<const Token>()) {}
  explicit JWT(Token t) : token(std::make_shared<const Token>(std::move(t))) {}

  const std::string& String() const { return token->Raw; }
  // The "exp" claim truncated toward zero to whole seconds.
  sdk::core::Result<TimeSeconds> Expiry() const;

  std::string MarshalJSON() const;
  // On failure the token stays as it was.
  sdk::core::Result<void> UnmarshalJSON(std::string_view data);
  std::string MarshalYAML() const { return token->Raw; }

  // Never null. Copies share the one token, which never changes after parsing: every request
  // that takes the current token holds the same text, never a copy of its own.
  std::shared_ptr<const Token> token;
};

// Decodes a compact-form token without verifying it.
sdk::core::Result<JWT> ParseJWTUnverified(std::string_view text);

// Expiry as "2006-01-02 15:04:05 -0700 MST" in the local time zone.
std::string formatLocalTime(TimeSeconds t);

}  // namespace iam
