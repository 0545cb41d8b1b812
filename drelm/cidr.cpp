/*
 * Parses IPv4 and IPv6 text into a ParsedCIDR, prints one back, and derives a network's first host
 * address. Both public parsers go through parse, which splits at the slash, and parseAddress,
 * which tries IPv4 before IPv6 and bounds the prefix by family. IPv4 results sit in the first four
 * bytes with v4 set, and formatIP and firstHostAddress rely on that layout.
 */
#include "drelm/cidr.h"

#include <fmt/format.h>

#include <charconv>
#include <optional>

namespace drelm {

using sdk::core::fail;
using sdk::core::Result;

namespace {

// At most three digits get through, so from_chars can neither fail nor overflow and its result
// needs no test. Signs and blanks are refused as non-digits.
std::optional<int> parseDecimal(std::string_view s, int maxValue) {
  if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  if (s.size() > 1 && s.front() == '0') return std::nullopt;  // no leading zeros
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  if (v > maxValue) return std::nullopt;
  return v;
}

// On failure, out may already hold some octets; parseAddress can still try IPv6 on the same array,
// because parseIPv6Into overwrites all of it on success.
bool parseIPv4Into(std::string_view s, uint8_t* out) {
  for (int i = 0; i < 4; ++i) {
    size_t dot = s.find('.');
    // The first three rounds need a dot and the last must have none: "1.2.3" fails at i = 2,
    // "1.2.3.4.5" at i = 3.
    if ((i < 3) == (dot == std::string_view::npos)) return false;
    auto octet = parseDecimal(s.substr(0, dot), 255);
    if (!octet) return false;
    out[i] = static_cast<uint8_t>(*octet);
    s = i < 3 ? s.substr(dot + 1) : std::string_view();
  }
  return true;
}

// Hex groups with at most one "::"; the last 32 bits may be written as a dotted quad.
bool parseIPv6Into(std::string_view s, std::array<uint8_t, 16>& out) {
  // Bytes before "::" gather in head and those after it in tail, since the width of the gap is
  // known only once the whole text is read.
  std::array<uint8_t, 16> head{}, tail{};
  size_t nHead = 0, nTail = 0;
  bool compressed = false;
  if (s.starts_with("::")) {
    compressed = true;
    s.remove_prefix(2);
  }
  while (!s.empty()) {
    auto& buf = compressed ? tail : head;
    size_t& n = compressed ? nTail : nHead;
    size_t colon = s.find(':');
    std::string_view group = s.substr(0, colon);
    if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
      // A dotted quad fills four bytes, the room of two groups, and is accepted only as the last
      // piece, with no colon after it.
      if (n + 4 > 16 || !parseIPv4Into(group, buf.data() + n)) return false;
      n += 4;
      s = {};
      break;
    }
    if (group.empty() || group.size() > 4 ||
        group.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos || n + 2 > 16) {
      return false;
    }
    unsigned v = 0;
    std::from_chars(group.data(), group.data() + group.size(), v, 16);
    buf[n++] = static_cast<uint8_t>(v >> 8);
    buf[n++] = static_cast<uint8_t>(v & 0xff);
    if (colon == std::string_view::npos) break;
    s = s.substr(colon + 1);
    // A second colon right after a group's own is the "::". "1::" then leaves s empty and ends the
    // loop normally, while "1:" is refused below.
    if (s.starts_with(":")) {
      if (compressed) return false;
      compressed = true;
      s.remove_prefix(1);
    } else if (s.empty()) {
      return false;  // a trailing single colon
    }
  }
  // "::" must stand for at least one zero group, so at most 14 bytes may be written out; without
  // it all 16 are required.
  if (compressed ? nHead + nTail > 14 : nHead != 16) return false;
  out.fill(0);
  std::copy(head.begin(), head.begin() + nHead, out.begin());
  // The tail is aligned to the end: for "fe80::1", head fills bytes 0 and 1, tail fills 14 and 15,
  // and the rest stay zero.
  std::copy(tail.begin(), tail.begin() + nTail, out.end() - nTail);
  return true;
}

bool isV4Mapped(const std::array<uint8_t, 16>& b) {
  for (int i = 0; i < 10; ++i) {
    if (b[i] != 0) return false;
  }
  return b[10] == 0xff && b[11] == 0xff;
}

std::optional<ParsedCIDR> parseAddress(std::string_view text,
                                       std::optional<std::string_view> prefixText) {
  ParsedCIDR a;
  if (parseIPv4Into(text, a.bytes.data())) {
    a.v4 = true;
  } else if (!parseIPv6Into(text, a.bytes)) {
    return std::nullopt;
  }
  int bits = a.v4 ? 32 : 128;
  if (!prefixText) {
    a.prefix = bits;
  } else if (auto p = parseDecimal(*prefixText, bits)) {
    a.prefix = *p;
  } else {
    return std::nullopt;
  }
  // An IPv4-mapped IPv6 address is an IPv4 address, as the platform's own tooling treats it.
  if (!a.v4 && isV4Mapped(a.bytes) && a.prefix >= 96) {
    std::copy(a.bytes.begin() + 12, a.bytes.end(), a.bytes.begin());
    std::fill(a.bytes.begin() + 4, a.bytes.end(), 0);
    a.v4 = true;
    a.prefix -= 96;
  }
  return a;
}

// Only the first slash splits, so a second one lands in the prefix text and is refused there as a
// non-digit.
Result<ParsedCIDR> parse(std::string_view text, bool bareAllowed) {
  size_t slash = text.find('/');
  std::optional<ParsedCIDR> a;
  if (slash != std::string_view::npos) {
    a = parseAddress(text.substr(0, slash), text.substr(slash + 1));
  } else if (bareAllowed) {
    a = parseAddress(text, std::nullopt);
  }
  if (!a) return fail(fmt::format("invalid CIDR address: {}", text));
  return *a;
}

}  // namespace

Result<ParsedCIDR> parseCIDR(std::string_view text) { return parse(text, false); }
Result<ParsedCIDR> parseAddressOrCIDR(std::string_view text) { return parse(text, true); }

std::string formatIP(const ParsedCIDR& a) {
  const auto& b = a.bytes;
  if (a.v4) return fmt::format("{}.{}.{}.{}", b[0], b[1], b[2], b[3]);
  std::array<unsigned, 8> g{};
  for (size_t i = 0; i < 8; ++i) g[i] = (unsigned{b[2 * i]} << 8) | b[2 * i + 1];
  // The longest run of at least two zero groups (the first on a tie) becomes "::".
  int bestAt = -1, bestLen = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && g[j] == 0) ++j;
    if (j - i > bestLen) bestAt = i, bestLen = j - i;
    // Moves past a non-zero group, or to the end of the zero run just measured.
    i = j == i ? i + 1 : j;
  }
  std::string out;
  for (int i = 0; i < 8; ++i) {
    if (i == bestAt) {
      out += "::";
      // The loop's own ++i takes the last step. For 2001:db8:0:0:1:0:0:1, bestAt and bestLen are
      // both 2, giving "2001:db8::1:0:0:1".
      i += bestLen - 1;
      continue;
    }
    if (!out.empty() && !out.ends_with(':')) out += ':';
    out += fmt::format("{:x}", g[i]);
  }
  return out;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view bareAddress(std::string_view addressOrCIDR) {
  return addressOrCIDR.substr(0, addressOrCIDR.find('/'));
}

Result<std::string> firstHostAddress(std::string_view privateNetwork) {
  auto net = parseCIDR(privateNetwork);
  if (!net) return fail(net.error());
  if (!net->v4) return fail(fmt::format("non ipv4 address {}", formatIP(*net)));
  if (net->prefix >= 31) {
    return fail(fmt::format("private network {} has no address left for a default gateway",
                            privateNetwork));
  }
  uint32_t addr = (uint32_t{net->bytes[0]} << 24) | (uint32_t{net->bytes[1]} << 16) |
                  (uint32_t{net->bytes[2]} << 8) | net->bytes[3];
  // Shifting a 32-bit value by 32 is undefined, so prefix 0 gets its mask separately.
  uint32_t mask = net->prefix == 0 ? 0 : ~uint32_t{0} << (32 - net->prefix);
  uint32_t gw = (addr & mask) + 1;
  return fmt::format("{}.{}.{}.{}", gw >> 24, (gw >> 16) & 0xff, (gw >> 8) & 0xff, gw & 0xff);
}

}  // namespace drelm
