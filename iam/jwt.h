#pragma once
// The bearer token. Its signature is never checked here (the platform checks it); the provider
// needs only its raw text, to send it, and its "exp" claim, to know when to renew it.
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sdk/core/result.h"

namespace iam {

// A decoded JSON value. Numbers are float64, as a JSON decoder into untyped values gives them.
struct JSONValue {
  using Array = std::vector<JSONValue>;
  using Object = std::map<std::string, JSONValue>;
  std::variant<std::nullptr_t, bool, double, std::string, Array, Object> v;

  const double* number() const { return std::get_if<double>(&v); }
  const std::string* string() const { return std::get_if<std::string>(&v); }
  const Object* object() const { return std::get_if<Object>(&v); }
};
using JSONObject = JSONValue::Object;

// Seconds since the Unix epoch; printed in the local time zone.
using TimeSeconds = std::chrono::sys_seconds;

// The decoded token. Valid is always false: nothing is verified.
struct Token {
  std::string Raw;
  std::string Method;  // the header's "alg"
  std::shared_ptr<const JSONObject> Header;
  std::shared_ptr<const JSONObject> Claims;  // null for a JWT that was never parsed
  std::string Signature;
  bool Valid = false;
};

class JWT {
 public:
  JWT() = default;
  explicit JWT(Token t) : token(std::move(t)) {}

  const std::string& String() const { return token.Raw; }
  // The "exp" claim truncated toward zero to whole seconds.
  sdk::core::Result<TimeSeconds> Expiry() const;

  std::string MarshalJSON() const;
  // On failure the token stays as it was.
  sdk::core::Result<void> UnmarshalJSON(std::string_view data);
  std::string MarshalYAML() const { return token.Raw; }

  // Copies share the maps, which never change after parsing.
  Token token;
};

// Decodes a compact-form token without verifying it.
sdk::core::Result<JWT> ParseJWTUnverified(std::string_view text);

// Expiry as "2006-01-02 15:04:05 -0700 MST" in the local time zone.
std::string formatLocalTime(TimeSeconds t);

}  // namespace iam
