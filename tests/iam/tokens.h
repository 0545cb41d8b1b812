#pragma once
// Builds compact-form test tokens from JSON texts.
#include <fmt/format.h>

#include <chrono>
#include <string>
#include <string_view>

namespace testsupport {

inline std::string base64URL(std::string_view in) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
  }
  if (i + 1 == in.size()) {
    uint32_t v = uint8_t(in[i]) << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
  } else if (i + 2 == in.size()) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    for (int s = 18; s >= 6; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
  }
  return out;
}

inline std::string makeToken(std::string_view claims,
                             std::string_view header = R"({"alg":"HS256","typ":"JWT"})",
                             std::string_view signature = "c2lnbmF0dXJl") {
  return base64URL(header) + "." + base64URL(claims) + "." + std::string(signature);
}

// A token whose "exp" lies `in` from the real wall clock (negative: already expired).
inline std::string tokenExpiringIn(std::chrono::seconds in, std::string_view subject = "user") {
  auto exp = std::chrono::duration_cast<std::chrono::seconds>(
                 (std::chrono::system_clock::now() + in).time_since_epoch())
                 .count();
  return makeToken(fmt::format(R"({{"sub":"{}","exp":{}}})", subject, exp));
}

}  // namespace testsupport
