/*
 * Reads the start-up settings the client passes as text and formats the line that answers them.
 * Absent, blank and malformed input are kept apart: an absent or blank setting falls back to a
 * default, while malformed or unsupported input gives an error with the offending text in it. The
 * number parser, shared by version and port parsing, reports failure as an empty optional. Nothing
 * here reads the environment or opens a socket; the caller supplies the values.
 */
#include "sdk/plugin/handshake.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>

#include "sdk/core/format.h"

namespace sdk::plugin {

using sdk::core::fail;
using sdk::core::Result;

namespace {

// Strips spaces and tabs only and returns a view into the caller's text, so it must not outlive
// that text.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<long> parseInt(std::string_view s) {
  s = trim(s);
  long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be one number: " 5 " gives 5, while "5x", an empty text and a number too
  // large for long give nothing.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

bool present(const std::optional<std::string_view>& v) {
  return v.has_value() && !trim(*v).empty();
}

}  // namespace

bool magicCookieMatches(std::optional<std::string_view> value) {
  return value.has_value() && *value == kMagicCookieValue;
}

Result<int> negotiateProtocolVersion(std::optional<std::string_view> clientVersions) {
  if (!present(clientVersions)) return kProtocolVersion;
  std::string_view rest = *clientVersions;
  while (true) {
    size_t comma = rest.find(',');
    // Without a comma, substr takes all that is left. Entries that do not parse compare unequal
    // and are skipped, so "4,x,5" still settles on 5.
    if (parseInt(rest.substr(0, comma)) == kProtocolVersion) return kProtocolVersion;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return fail(
      fmt::format("Incompatible plugin protocol: the client offers versions [{}], this plugin "
                  "supports only version {}",
                  trim(*clientVersions), kProtocolVersion));
}

Result<std::optional<PortRange>> parsePortRange(std::optional<std::string_view> min,
                                                std::optional<std::string_view> max) {
  // One bound alone is ignored, even a malformed one, since this test comes before any parsing.
  if (!present(min) || !present(max)) return std::optional<PortRange>();
  auto lo = parseInt(*min);
  auto hi = parseInt(*max);
  auto inRange = [](const std::optional<long>& p) { return p && *p >= 0 && *p <= 65535; };
  // The range checks must come first: they reject an empty optional, which the comparison would
  // otherwise dereference.
  if (!inRange(lo) || !inRange(hi) || *lo > *hi) {
    return fail(
        fmt::format("Invalid plugin port range PLUGIN_MIN_PORT={} PLUGIN_MAX_PORT={}: "
                    "want two port numbers, the first not above the second",
                    sdk::core::quote(*min), sdk::core::quote(*max)));
  }
  if (*lo == 0 && *hi == 0) return std::optional<PortRange>();
  return std::optional<PortRange>(PortRange{static_cast<int>(*lo), static_cast<int>(*hi)});
}

std::string base64Raw(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The exact length, 4/3 rounded up: 1 byte gives 2 characters, 2 give 3, and 3 give 4.
  out.reserve((bytes.size() * 4 + 2) / 3);
  size_t i = 0;
  auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t n = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(n >> shift) & 63];
  }
  size_t left = bytes.size() - i;
  if (left > 0) {
    // The missing bytes count as zero bits: the single byte "M" (0x4D) becomes "TQ".
    uint32_t n = at(i) << 16;
    if (left == 2) n |= at(i + 1) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    if (left == 2) out += kAlphabet[(n >> 6) & 63];
  }
  return out;
}

std::string handshakeLine(int port, std::string_view certDer) {
  return fmt::format("{}|{}|tcp|127.0.0.1:{}|grpc|{}\n", kCoreProtocolVersion, kProtocolVersion,
                     port, base64Raw(certDer));
}

}  // namespace sdk::plugin
