/*
 * Renders strings, durations and doubles as text in Go's style, and escapes or shortens text meant
 * for display. The quoting and escaping functions walk their input with decodeUtf8, where a
 * negative code point marks an invalid byte, and build on the same helpers, so what isPrintable
 * accepts quote copies unchanged apart from quotes and backslashes. The number functions work on
 * digits in local buffers, and cutText looks at raw bytes without decoding. No state is kept
 * between calls, so they can run in any order.
 */
#include "sdk/core/format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "sdk/core/utf8.h"

namespace sdk::core {

namespace {

// Close to Go's unicode.IsPrint for the ranges that matter in error texts.
bool isPrint(int32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp >= 0x80 && cp < 0xA0) return false;
  if (cp == 0xAD) return false;
  if (cp >= 0x2028 && cp <= 0x2029) return false;
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;
  // 0xFFFD - 1 is U+FFFC; U+FFFD itself passes as printable, so a replacement character already in
  // the text is copied, not escaped.
  if (cp == 0xFEFF || cp == 0xFFFD - 1 || cp == 0xFFFE || cp == 0xFFFF) return false;
  return true;
}

// Appends a character that is not printable as strconv.Quote writes it.
void appendEscape(std::string& out, int32_t cp) {
  switch (cp) {
    case '\a':
      out += "\\a";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\v':
      out += "\\v";
      break;
    default:
      if (cp < 0x80) {
        out += fmt::format("\\x{:02x}", cp);
      } else if (cp < 0x10000) {
        out += fmt::format("\\u{:04x}", cp);
      } else {
        out += fmt::format("\\U{:08x}", cp);
      }
  }
}

// C0 and C1 control characters and DEL, which a terminal takes as commands.
bool isControl(int32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

}  // namespace

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    auto [cp, n] = decodeUtf8(s, i);
    if (cp < 0) {
      // Only one byte is consumed, so decoding resumes at the very next byte and a valid character
      // after a broken one survives. The cast keeps bytes from 0x80 up from turning negative where
      // char is signed.
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[i]));
      i += 1;
      continue;
    }
    if (cp == '"') {
      out += "\\\"";
    } else if (cp == '\\') {
      out += "\\\\";
    } else if (isPrint(cp)) {
      out.append(s.substr(i, n));
    } else {
      appendEscape(out, cp);
    }
    i += n;
  }
  out.push_back('"');
  return out;
}

// Stops at the first invalid or unprintable character; an empty string is printable.
bool isPrintable(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto [cp, n] = decodeUtf8(s, i);
    if (cp < 0 || !isPrint(cp)) return false;
    i += n;
  }
  return true;
}

std::string escapeControls(std::string_view s) {
  std::string out;
  size_t copied = 0;  // s up to here is in out
  for (size_t i = 0; i < s.size();) {
    auto [cp, n] = decodeUtf8(s, i);
    // The cp >= 0 test matters: isControl is also true of a negative code point, so without it
    // invalid bytes would be escaped.
    if (cp >= 0 && cp != '\n' && cp != '\t' && isControl(cp)) {
      out.append(s.substr(copied, i - copied));
      appendEscape(out, cp);
      copied = i + n;
    }
    // Invalid input advances by n too, so the loop relies on decodeUtf8 reporting at least one
    // byte for it.
    i += n;
  }
  // Still zero only if nothing was escaped, since an escape moves copied past the character it
  // replaced.
  if (copied == 0) return std::string(s);
  out.append(s.substr(copied));
  return out;
}

std::string formatDuration(std::chrono::nanoseconds d) {
  int64_t ns = d.count();
  if (ns == 0) return "0s";
  bool neg = ns < 0;
  // Work in unsigned to survive INT64_MIN.
  uint64_t u = neg ? uint64_t(0) - uint64_t(ns) : uint64_t(ns);
  std::string out;
  auto frac = [](uint64_t v, int digits) {
    // v holds `digits` fractional digits; drop trailing zeros.
    std::string f(static_cast<size_t>(digits), '0');
    // Filled from the right so that leading zeros survive: 50 with 3 digits gives "050", then
    // ".05".
    for (int k = digits - 1; k >= 0; --k) {
      f[static_cast<size_t>(k)] = char('0' + v % 10);
      v /= 10;
    }
    while (!f.empty() && f.back() == '0') f.pop_back();
    // A whole value gets no point at all: 2000 ns prints as "2µs".
    if (!f.empty()) f.insert(f.begin(), '.');
    return f;
  };
  if (u < 1000000000ULL) {
    // Sub-second: ns, µs or ms with a fraction.
    if (u < 1000ULL) {
      out = std::to_string(u) + "ns";
    } else if (u < 1000000ULL) {
      out = std::to_string(u / 1000) + frac(u % 1000, 3) + "\u00b5s";
    } else {
      out = std::to_string(u / 1000000) + frac(u % 1000000, 6) + "ms";
    }
  } else {
    uint64_t secs = u / 1000000000ULL;
    std::string s = std::to_string(secs % 60) + frac(u % 1000000000ULL, 9) + "s";
    uint64_t mins = secs / 60;
    // Minutes appear whenever hours do, even at zero: 43200 s is 720 min, giving "12h0m0s".
    if (mins > 0) {
      s = std::to_string(mins % 60) + "m" + s;
      uint64_t hours = mins / 60;
      if (hours > 0) s = std::to_string(hours) + "h" + s;
    }
    out = s;
  }
  if (neg) out.insert(out.begin(), '-');
  return out;
}

std::string formatFloat(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  // Shortest round-trip digits in scientific form, then laid out as Go's %v does.
  char buf[64];
  // The longest shortest-form double takes 24 characters, so the buffer suffices. to_chars writes
  // no terminator, hence the string built from r.ptr.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  bool neg = sci[0] == '-';
  if (neg) sci.erase(0, 1);
  auto e = sci.find('e');
  std::string mant = sci.substr(0, e);
  int exp = std::atoi(sci.c_str() + e + 1);
  std::string digits;
  for (char c : mant) {
    if (c != '.') digits.push_back(c);
  }
  std::string out;
  // 1e20 is still written out in full, 1e21 becomes "1e+21"; 0.0001 stays plain, 0.00001 becomes
  // "1e-05".
  if (exp < -4 || exp >= 21) {
    out = digits.substr(0, 1);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out += fmt::format("e{}{:02d}", exp < 0 ? '-' : '+', std::abs(exp));
  } else if (exp < 0) {
    out.assign("0.");
    // For 0.00012 the digits are "12" and exp is -4, so three zeros go in between.
    out.append(static_cast<size_t>(-exp - 1), '0');
    out.append(digits);
  } else {
    // The first exp + 1 digits are the integer part: 1234.5 has exp 3 and splits "12345" after
    // four, while 1500 has only "15" and is padded with two zeros.
    auto intLen = static_cast<size_t>(exp + 1);
    if (digits.size() <= intLen) {
      out = digits + std::string(intLen - digits.size(), '0');
    } else {
      out.assign(digits, 0, intLen);
      out.push_back('.');
      out.append(digits, intLen);
    }
  }
  if (neg) out.insert(out.begin(), '-');
  return out;
}

std::string formatFloatPlain(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // Fixed form spells out every zero: 5e-324 alone takes 326 characters.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string cutText(std::string_view text, size_t bound) {
  if (text.size() <= bound) return std::string(text);
  // The text is longer than bound here, so text[head] is a valid read.
  size_t head = bound;
  // Back to the start of the sequence the cut would split: a UTF-8 sequence is at most 4 bytes.
  for (size_t k = 0; k < 3 && head > 0 && (static_cast<unsigned char>(text[head]) & 0xC0) == 0x80;
       ++k) {
    // With "abcd€" and bound 5, byte 5 is a continuation byte, so head drops to 4 and 3 bytes are
    // reported left out.
    --head;
  }
  std::string out(text.substr(0, head));
  // The note comes on top of bound, so the result can be longer than bound.
  out += fmt::format(" ... [{} more bytes left out]", text.size() - head);
  return out;
}

}  // namespace sdk::core
