/*
 * Cuts a request target apart from the left: scheme, then the query after the first '?', then the
 * authority, with the remainder as the path. Each step shortens the same view, so their order
 * matters. Escapes in host and path are checked but never decoded, and the first failure ends the
 * parse and is wrapped with the quoted input.
 */
#include "iam/url.h"

#include <fmt/format.h>

#include <cctype>

#include "sdk/core/format.h"

namespace iam {

using sdk::core::fail;
using sdk::core::Result;

namespace {

// The cast matters: a negative char passed to isxdigit is undefined behaviour.
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Every "%" must start a two-digit escape.
Result<void> checkEscapes(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    // The length test comes first so that a short tail is never indexed: "%4" fails with 2 >= 2,
    // while "%41" goes on to the digit tests.
    if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) {
      std::string_view bad = s.substr(i, 3);
      return fail(fmt::format("invalid URL escape {}", sdk::core::quote(bad)));
    }
    i += 2;
  }
  return {};
}

bool hostChar(char c) {
  if (std::isalnum(static_cast<unsigned char>(c)) != 0) return true;
  return std::string_view("-._~!$&'()*+,;=:[]%").find(c) != std::string_view::npos;
}

Result<void> checkHost(std::string_view host) {
  for (char c : host) {
    if (!hostChar(c)) return fail(fmt::format("invalid character {} in host name", sdk::core::quote(std::string(1, c))));
  }
  // The port, when there is one, is digits only. An IPv6 literal keeps its colons in brackets.
  size_t close = host.rfind(']');
  size_t colon = host.rfind(':');
  // A colon counts only after the last bracket: "[::1]:80" yields ":80", "[::1]" has no port. A
  // bare trailing colon passes.
  if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
    std::string_view port = host.substr(colon);
    for (char c : port.substr(1)) {
      if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
        return fail(fmt::format("invalid port {} after host", sdk::core::quote(port)));
      }
    }
  }
  return checkEscapes(host);
}

Result<URL> parse(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return fail("net/url: invalid control character in URL");
  }
  if (text.empty()) return fail("empty url");
  URL u;
  u.raw = std::string(text);
  std::string_view rest = text;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (std::isalpha(static_cast<unsigned char>(c)) != 0) continue;
    if ((std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.') && i > 0) continue;
    if (c == ':') {
      if (i == 0) return fail("missing protocol scheme");
      for (char s : text.substr(0, i)) u.Scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(s))));
      rest = text.substr(i + 1);
    }
    // Any other character ends the scan with no scheme, so "/a:b" stays whole.
    break;
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u.RawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.empty() || rest.front() != '/') {
    if (u.Scheme.empty()) return fail("invalid URI for request");
    u.Opaque = std::string(rest);
    return u;
  }
  // Without a scheme, "//a/b" is all path and sets no host.
  if (!u.Scheme.empty() && rest.substr(0, 2) == "//") {
    std::string_view authority = rest.substr(2);
    size_t slash = authority.find('/');
    // Taken before authority is shortened: "h:80/a" gives path "/a" and host "h:80"; with no slash
    // the path is empty.
    rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    authority = authority.substr(0, slash);
    // The last '@' ends the user information, so earlier ones are dropped with it.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    if (auto h = checkHost(authority); !h) return fail(h.error());
    u.Host = std::string(authority);
  }
  if (auto p = checkEscapes(rest); !p) return fail(p.error());
  u.Path = std::string(rest);
  return u;
}

}  // namespace

Result<URL> ParseRequestURI(std::string_view text) {
  auto u = parse(text);
  if (!u) return fail(fmt::format("parse {}: {}", sdk::core::quote(text), u.error().text()));
  return u;
}

}  // namespace iam
