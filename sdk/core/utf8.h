#pragma once
// Reading UTF-8 the way Go's utf8.DecodeRune does, for every place that writes or reads text
// that must be valid UTF-8: a byte that starts no valid sequence (a stray continuation byte, a
// truncated or overlong form, an encoded surrogate, a value past U+10FFFF, 0xF5 to 0xFF) is one
// invalid byte on its own, so whoever replaces invalid text puts one U+FFFD for it and goes on
// at the next byte, as Go's encoders and decoders do.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sdk::core {

// U+FFFD in UTF-8.
inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

struct Utf8Rune {
  int32_t cp;   // the code point, or -1 when no valid sequence starts at the byte
  size_t size;  // bytes it takes: 1 to 4, and 1 for an invalid byte
};

// The sequence at s[i] (i < s.size()).
inline Utf8Rune decodeUtf8(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {c, 1};
  size_t n;
  int32_t cp, min;
  if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return {-1, 1};
  }
  if (n > s.size() - i) return {-1, 1};
  for (size_t k = 1; k < n; ++k) {
    const auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return {-1, 1};
    cp = (cp << 6) | (d & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {-1, 1};
  return {cp, n};
}

// True when every byte of s belongs to a valid sequence.
inline bool isValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Rune r = decodeUtf8(s, i);
    if (r.cp < 0) return false;
    i += r.size;
  }
  return true;
}

// s with U+FFFD in place of each invalid byte.
inline std::string toValidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const Utf8Rune r = decodeUtf8(s, i);
    if (r.cp < 0) {
      out += kReplacementUtf8;
    } else {
      out.append(s.substr(i, r.size));
    }
    i += r.size;
  }
  return out;
}

}  // namespace sdk::core
