// Tokens arrive from the configuration and from the refresh endpoint's answer body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "iam/jwt.h"
#include "sdk/openapi/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto jwt = iam::ParseJWTUnverified(text);
  if (jwt) {
    // An accepted token keeps its text byte for byte.
    if (jwt->String() != text) std::abort();
    (void)jwt->Expiry();
    // The signature is not decoded, so an accepted token may hold odd bytes there; only printable
    // ASCII must survive the JSON round trip.
    bool printable = true;
    for (char c : text) printable = printable && c >= 0x20 && c < 0x7f;
    iam::JWT back;
    auto r = back.UnmarshalJSON(jwt->MarshalJSON());
    if (printable && (!r || back.String() != text)) std::abort();
  }
  // A fresh object takes the raw input itself as JSON.
  iam::JWT j;
  (void)j.UnmarshalJSON(text);
  (void)sdk::openapi::parseRequestURI(text);
  return 0;
}
