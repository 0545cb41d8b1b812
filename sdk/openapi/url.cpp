/*
 * Splits an absolute URI or absolute path into scheme, host, path and query, and fails on text
 * that breaks the syntax. The entry point at the end calls parse, which cuts off the scheme, then
 * the query, then the authority, and keeps what is left as the path. Small checkers judge the
 * host, port and escapes and quote the offending piece in their failure. They quote it raw, so the
 * entry point masks user information in both the input and the reason before returning them. The
 * pieces are views into the caller's text until they are copied into the URL.
 */
#include "sdk/openapi/url.h"

#include <fmt/format.h>

#include <cctype>
#include <string>

#include "sdk/core/format.h"
#include "sdk/openapi/redact.h"

namespace sdk::openapi {

using sdk::core::fail;
using sdk::core::Result;

namespace {

// The cast matters here and in the other character tests: a negative char passed to the cctype
// functions is undefined behaviour.
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Every "%" must start a two-digit escape.
Result<void> checkEscapes(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    // Both digits must lie inside the text: "%4" at the end fails as i + 2 equals the size, and
    // substr below then quotes only the two characters there are.
    if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) {
      std::string_view bad = s.substr(i, 3);
      return fail(fmt::format("invalid URL escape {}", sdk::core::quote(bad)));
    }
    i += 2;
  }
  return {};
}

// Lets ":" and "%" through without judging their place; checkHost tests the port and the escapes
// afterwards. "[" is absent, so a bracket is accepted only at the start of a host.
bool hostChar(char c) {
  if (std::isalnum(static_cast<unsigned char>(c)) != 0) return true;
  return std::string_view("-._~!$&'()*+,;=:%").find(c) != std::string_view::npos;
}

bool unreserved(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
         std::string_view("-._~").find(c) != std::string_view::npos;
}

// ":" followed by digits only, or nothing.
Result<void> checkPort(std::string_view colonPort) {
  // A lone ":" passes as an empty port, while text after "]" that lacks the colon, as in
  // "[::1]80", fails here.
  bool ok = colonPort.empty() || colonPort.front() == ':';
  for (size_t i = 1; ok && i < colonPort.size(); ++i)
    ok = std::isdigit(static_cast<unsigned char>(colonPort[i])) != 0;
  if (!ok) return fail(fmt::format("invalid port {} after host", sdk::core::quote(colonPort)));
  return {};
}

// A dotted IPv4 address: four decimal octets, no leading zeros.
bool ipv4(std::string_view s) {
  int parts = 0;
  while (true) {
    size_t dot = s.find('.');
    std::string_view octet = s.substr(0, dot);
    // A trailing or doubled dot shows up as an empty octet. The limit of three digits also keeps v
    // at 999 or less, so it cannot overflow.
    if (octet.empty() || octet.size() > 3 || (octet.size() > 1 && octet.front() == '0'))
      return false;
    int v = 0;
    for (char c : octet) {
      if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
      v = v * 10 + (c - '0');
    }
    if (v > 255 || ++parts > 4) return false;
    if (dot == std::string_view::npos) return parts == 4;
    s.remove_prefix(dot + 1);
  }
}

// Groups of one to four hex digits separated by ":", one "::" at most, an IPv4 address as the
// last 32 bits allowed: eight groups in all, fewer only around "::".
bool ipv6(std::string_view s) {
  size_t gap = s.find("::");
  // Searching from gap + 1 rather than gap + 2 also catches ":::", whose two "::" overlap.
  if (gap != std::string_view::npos && s.find("::", gap + 1) != std::string_view::npos)
    return false;
  auto groups = [](std::string_view part, bool last, int& count) {
    if (part.empty()) return true;
    while (true) {
      size_t colon = part.find(':');
      std::string_view g = part.substr(0, colon);
      if (last && colon == std::string_view::npos && g.find('.') != std::string_view::npos) {
        if (!ipv4(g)) return false;
        count += 2;
        return true;
      }
      if (g.empty() || g.size() > 4) return false;
      for (char c : g) {
        if (!isHex(c)) return false;
      }
      ++count;
      if (colon == std::string_view::npos) return true;
      part.remove_prefix(colon + 1);
    }
  };
  int count = 0;
  // Without "::" there must be exactly eight groups, so an empty address fails with a count of 0.
  // With it, at most seven may be written, since "::" has to stand for at least one.
  if (gap == std::string_view::npos) return groups(s, true, count) && count == 8;
  return groups(s.substr(0, gap), false, count) && groups(s.substr(gap + 2), true, count) &&
         count < 8;
}

// An IP literal: "[" IPv6 address, optionally "%25" and a zone, "]" (RFC 3986 and 6874). A
// text the address parser would take apart differently fails here rather than at the first
// request.
Result<void> checkIPLiteral(std::string_view literal) {
  std::string_view inner = literal.substr(1, literal.size() - 2);
  std::string_view zone;
  if (size_t pct = inner.find('%'); pct != std::string_view::npos) {
    zone = inner.substr(pct);
    inner = inner.substr(0, pct);
    // A size of 3 is "%25" with no zone name after it. The loop below starts at 3 to step over
    // that prefix.
    if (!zone.starts_with("%25") || zone.size() == 3) {
      return fail(fmt::format("invalid zone {} in IPv6 host {}", sdk::core::quote(zone),
                              sdk::core::quote(literal)));
    }
    for (size_t i = 3; i < zone.size(); ++i) {
      if (zone[i] == '%') {
        if (i + 2 >= zone.size() || !isHex(zone[i + 1]) || !isHex(zone[i + 2])) {
          return fail(fmt::format("invalid URL escape {}", sdk::core::quote(zone.substr(i, 3))));
        }
        i += 2;
      } else if (!unreserved(zone[i])) {
        return fail(fmt::format("invalid character {} in host name",
                                sdk::core::quote(std::string(1, zone[i]))));
      }
    }
  }
  if (!ipv6(inner)) {
    return fail(fmt::format("invalid IPv6 host {}", sdk::core::quote(literal)));
  }
  return {};
}

Result<void> checkHost(std::string_view host) {
  if (host.starts_with("[")) {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return fail("missing ']' in host");
    // The port is checked before the address, so when both are bad the failure names the port.
    if (auto p = checkPort(host.substr(close + 1)); !p) return p;
    return checkIPLiteral(host.substr(0, close + 1));
  }
  for (char c : host) {
    if (!hostChar(c))
      return fail(
          fmt::format("invalid character {} in host name", sdk::core::quote(std::string(1, c))));
  }
  // The last colon starts the port: "h:80" hands ":80" to checkPort.
  if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    if (auto p = checkPort(host.substr(colon)); !p) return p;
  }
  return checkEscapes(host);
}

Result<URL> parse(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return fail("net/url: invalid control character in URL");
  }
  if (text.empty()) return fail("empty url");
  URL u;
  u.text = std::string(text);
  std::string_view rest = text;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (std::isalpha(static_cast<unsigned char>(c)) != 0) continue;
    if ((std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.') &&
        i > 0)
      continue;
    if (c == ':') {
      if (i == 0) return fail("missing protocol scheme");
      for (char s : text.substr(0, i))
        u.scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(s))));
      rest = text.substr(i + 1);
    }
    break;
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u.rawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  // With a scheme, anything not starting with "/" is opaque and returned unchecked; without one it
  // is a relative reference and fails.
  if (rest.empty() || rest.front() != '/') {
    if (u.scheme.empty()) return fail("invalid URI for request");
    u.opaque = std::string(rest);
    return u;
  }
  // A text without a scheme keeps its leading "//" as part of the path and gets no host.
  if (!u.scheme.empty() && rest.substr(0, 2) == "//") {
    std::string_view authority = rest.substr(2);
    size_t slash = authority.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    authority = authority.substr(0, slash);
    // The last "@" ends the user information, so one inside a password does not cut the host
    // short. The host leaves it out, but u.text still holds it.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos)
      authority = authority.substr(at + 1);
    if (auto h = checkHost(authority); !h) return fail(h.error());
    u.host = std::string(authority);
  }
  if (auto p = checkEscapes(rest); !p) return fail(p.error());
  u.path = std::string(rest);
  return u;
}

}  // namespace

namespace {

// The reason a parse failed, with every quoted part of it that comes from the user information
// masked: the parser ends the authority at the first "/" or "?", which a password may hold, and
// then quotes what it took for a port or a host name.
std::string maskedReason(std::string reason, std::string_view userinfo) {
  if (userinfo.empty()) return reason;
  std::string out;
  size_t i = 0;
  for (size_t open; (open = reason.find('"', i)) != std::string::npos;) {
    size_t close = reason.find('"', open + 1);
    if (close == std::string::npos) break;
    std::string_view inner = std::string_view(reason).substr(open + 1, close - open - 1);
    // A port is quoted with its colon, which need not match the user information. For "user:pa/ss"
    // the reason quotes ":pa", and only the bare "pa" is sure to be compared as password text.
    std::string_view bare = inner.starts_with(':') ? inner.substr(1) : inner;
    out.append(reason, i, open + 1 - i);
    if (!bare.empty() && userinfo.find(bare) != std::string_view::npos) {
      out += kMask;
    } else {
      out.append(inner);
    }
    out += '"';
    i = close + 1;
  }
  // Copies what follows the last complete pair of quotes, or the whole reason if it has none.
  out.append(reason, i, std::string::npos);
  return out;
}

}  // namespace

Result<URL> parseRequestURI(std::string_view text) {
  auto u = parse(text);
  // The user information is taken from the original text, because parse returns no pieces when it
  // fails.
  if (!u)
    return fail(fmt::format("parse {}: {}", sdk::core::quote(maskURL(text)),
                            maskedReason(u.error().text(), urlUserinfo(text))));
  return u;
}

}  // namespace sdk::openapi
