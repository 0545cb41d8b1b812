#include "sdk/openapi/redact.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace sdk::openapi {

namespace {

constexpr std::array<std::string_view, 14> kSecretWords = {
    "password", "passwd", "passphrase", "secret",        "token",  "privatekey",   "accesskey",
    "apikey",   "jwt",    "credential", "authorization", "cookie", "presharedkey", "psk",
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Unescapes %XX to a byte, and in a query "+" to a blank; a broken escape stays as written.
std::string unescape(std::string_view s, bool query) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (query && s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
               hexValue(s[i + 2]) >= 0) {
      out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The four hex digits at s[i], or -1.
int32_t hexUnit(std::string_view s, size_t i) {
  if (i + 4 > s.size()) return -1;
  int32_t v = 0;
  for (size_t k = 0; k < 4; ++k) {
    int h = hexValue(s[i + k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

void appendUTF8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Scans a JSON string starting at s[i] == '"'; returns the index after its closing quote and
// stores the decoded text in text (as UTF-8; a broken escape as written).
size_t scanString(std::string_view s, size_t i, std::string& text) {
  text.clear();
  for (++i; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') return i + 1;
    if (c != '\\' || i + 1 >= s.size()) {
      text += c;
      continue;
    }
    char e = s[++i];
    if (e == 'u') {
      int32_t v = hexUnit(s, i + 1);
      if (v >= 0) {
        i += 4;
        uint32_t cp = uint32_t(v);
        int32_t low = -1;
        if (cp >= 0xD800 && cp < 0xDC00 && i + 2 < s.size() && s[i + 1] == '\\' && s[i + 2] == 'u')
          low = hexUnit(s, i + 3);
        if (low >= 0xDC00 && low < 0xE000) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (uint32_t(low) - 0xDC00);
          i += 6;
        }
        appendUTF8(text, cp);
        continue;
      }
    }
    switch (e) {
      case 'n':
        text += '\n';
        break;
      case 't':
        text += '\t';
        break;
      case 'r':
        text += '\r';
        break;
      case 'b':
        text += '\b';
        break;
      case 'f':
        text += '\f';
        break;
      default:
        text += e;
        break;
    }
  }
  return s.size();
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t skipSpace(std::string_view s, size_t i) {
  while (i < s.size() && isBlank(s[i])) ++i;
  return i;
}

// Index after the JSON value starting at s[i]; nesting is counted, not recursed into.
size_t skipValue(std::string_view s, size_t i) {
  std::string scratch;
  int depth = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      i = scanString(s, i, scratch);
      if (depth == 0) return i;
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return i;
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      return i;
    }
    ++i;
  }
  return i;
}

bool isBase64URL(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

constexpr size_t kMinKnownSecret = 8;

// Every occurrence of a known secret masked.
std::string maskKnown(std::string_view text, KnownSecrets known) {
  std::string out(text);
  for (const auto& k : known) {
    if (k.size() < kMinKnownSecret) continue;
    std::string next;
    size_t from = 0;
    for (size_t at; (at = out.find(k, from)) != std::string::npos; from = at + k.size()) {
      next.append(out, from, at - from);
      next += kMask;
    }
    if (from == 0) continue;
    next.append(out, from, std::string::npos);
    out = std::move(next);
  }
  return out;
}

// Every JWT-shaped run masked: "eyJ" at the start of a run of base64url characters and dots
// that holds two dots or more (a signed token has three parts, an encrypted one five).
std::string maskJWTRuns(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t at = s.find("eyJ", i);
    if (at == std::string_view::npos) break;
    out.append(s.substr(i, at - i));
    // "=" may pad a part, and it also joins a key to its value ("access_token=eyJ...").
    if (at > 0 && (isBase64URL(s[at - 1]) || s[at - 1] == '.')) {
      out.append(s.substr(at, 3));  // inside a longer run: not where a token starts
      i = at + 3;
      continue;
    }
    size_t end = at;
    int dots = 0;
    while (end < s.size() && (isBase64URL(s[end]) || s[end] == '=' || s[end] == '.')) {
      dots += s[end++] == '.';
    }
    size_t last = end;
    while (last > at && s[last - 1] == '.') {  // a full stop after the token is no part of it
      --last;
      --dots;
    }
    if (dots >= 2) {
      out += kMask;
      out.append(s.substr(last, end - last));
    } else {
      out.append(s.substr(at, end - at));
    }
    i = end;
  }
  out.append(s.substr(std::min(i, s.size())));
  return out;
}

// Where the first part of a URL's authority ends: the host, unless the user information holds
// one of these.
bool endsAuthority(char c) {
  return std::string_view("/?#\"'`<>\\ \t\r\n").find(c) != std::string_view::npos;
}

// Where a URL quoted in a text ends, whatever its user information holds.
bool endsQuotedURL(char c) {
  return std::string_view("\"'`<>\\ \t\r\n").find(c) != std::string_view::npos;
}

// Where the URL quoted in s from start on ends: JSON's escaped "/" ("\/") is no end, any other
// backslash is.
size_t quotedURLEnd(std::string_view s, size_t start) {
  size_t end = start;
  while (end < s.size() &&
         !(endsQuotedURL(s[end]) && !(s[end] == '\\' && end + 1 < s.size() && s[end + 1] == '/')))
    ++end;
  return end;
}

// What stands before a scheme-less "user:password@": the run of user information starts after it.
bool beforeUserinfo(char c) {
  return endsAuthority(c) || std::string_view("@()[]{},;=|").find(c) != std::string_view::npos;
}

bool startsHost(char c) {
  // "_" and "-" start no proper host name, but some names in use do, and a resolver takes them.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '[' ||
         c == '_' || c == '-';
}

// Where in s the last "@" that a host follows stands; npos when none does.
size_t lastHostSign(std::string_view s) {
  for (size_t at = s.rfind('@'); at != std::string_view::npos; at = s.rfind('@', at - 1)) {
    if (at + 1 < s.size() && startsHost(s[at + 1])) return at;
    if (at == 0) break;
  }
  return std::string_view::npos;
}

// The length of the user information at the start of s, the text after a URL's "://" up to
// where the URL ends; 0 when there is none. first is where the authority's first part ends (the
// first "/", "?" or "#" of one URL's own text; a blank or a quote too in a text that quotes
// one), lastSign is lastHostSign(s). A password may hold "/", "?", "#" and "@" unescaped
// (people write proxy passwords so), so when that first part has the shape of user information
// ("user:..." or "user@..."), the user information runs to the last "@" that a host follows. A
// path holding "@" behind a "host:port" is masked with it: shown too little rather than a
// password shown.
size_t userinfoLength(std::string_view s, size_t first, size_t lastSign) {
  std::string_view head = s.substr(0, first);
  size_t sign = head.rfind('@');
  if (head.find(':') == std::string_view::npos && sign == std::string_view::npos) return 0;
  if (lastSign != std::string_view::npos && (sign == std::string_view::npos || lastSign > sign))
    sign = lastSign;
  return sign == std::string_view::npos ? 0 : sign;
}

// "scheme://user:password@": the user information after every "://" (or JSON's ":\/\/").
std::string maskSchemeUserinfo(std::string_view s) {
  std::string out;
  size_t i = 0;
  // Each form is looked for again only once passed: a text of many URLs is read once.
  size_t plain = s.find("://"), escaped = s.find(":\\/\\/");
  // The run of text a URL stands in, and its last "@" a host follows, found once for every URL
  // the run holds ("a://b://c..."), so no text is read again for each.
  size_t runEnd = 0, runSign = std::string_view::npos;
  while (i < s.size()) {
    if (plain != std::string_view::npos && plain < i) plain = s.find("://", i);
    if (escaped != std::string_view::npos && escaped < i) escaped = s.find(":\\/\\/", i);
    size_t at = std::min(plain, escaped);
    if (at == std::string_view::npos) break;
    size_t start = at + (at == plain ? 3 : 5);
    if (start >= runEnd) {
      runEnd = quotedURLEnd(s, start);
      size_t sign = lastHostSign(s.substr(start, runEnd - start));
      runSign = sign == std::string_view::npos ? sign : start + sign;
    }
    std::string_view run = s.substr(start, runEnd - start);
    size_t first = 0;
    while (first < run.size() && !endsAuthority(run[first])) ++first;
    size_t sign = userinfoLength(run, first,
                                 runSign != std::string_view::npos && runSign > start
                                     ? runSign - start
                                     : std::string_view::npos);
    out.append(s.substr(i, start - i));
    if (sign > 0) {
      out += kMask;
      i = start + sign;
    } else {
      i = start;
    }
  }
  out.append(s.substr(std::min(i, s.size())));
  return out;
}

// "user:password@host" without a scheme: the run before an "@" that holds a ":" and is followed
// by a host. Each character is looked at twice at most: a run ends at the "@" before it.
std::string maskBareUserinfo(std::string_view s) {
  std::string out;
  size_t i = 0;
  for (size_t sign = s.find('@'); sign != std::string_view::npos; sign = s.find('@', sign + 1)) {
    size_t start = sign;
    while (start > i && !beforeUserinfo(s[start - 1])) --start;
    std::string_view run = s.substr(start, sign - start);
    size_t colon = run.find(':');
    bool host = sign + 1 < s.size() && startsHost(s[sign + 1]);
    if (colon == std::string_view::npos || colon == 0 || !host) continue;
    out.append(s.substr(i, start - i));
    out += kMask;
    i = sign;
  }
  out.append(s.substr(i));
  return out;
}

// Every value of a raw query masked, its names kept.
std::string maskQueryValues(std::string_view q) {
  std::string out;
  for (size_t start = 0; start <= q.size();) {
    size_t amp = std::min(q.find('&', start), q.size());
    std::string_view pair = q.substr(start, amp - start);
    if (start > 0) out += '&';
    size_t eq = pair.find('=');
    out.append(pair.substr(0, eq));
    if (eq != std::string_view::npos) {
      out += '=';
      out += kMask;
    }
    start = amp + 1;
  }
  return out;
}

// maskJSON without the token pass; strings that quote one of quoted are masked whole.
std::string maskMembers(std::string_view s, MarkedKeys marked, KnownSecrets quoted);

bool quotesAny(std::string_view text, KnownSecrets known) {
  return std::any_of(known.begin(), known.end(), [&](const std::string& k) {
    return k.size() >= kMinKnownSecret && text.find(k) != std::string_view::npos;
  });
}

constexpr char kHex[] = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, uint32_t unit) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// The value in a JSON string's escapes: slash escapes "/", html "<", ">" and "&", ascii every
// character past ASCII (as UTF-16 escapes; bytes that are no UTF-8 as written).
std::string jsonEscape(std::string_view v, bool slash, bool html, bool ascii) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    auto c = static_cast<unsigned char>(v[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      default:
        break;
    }
    if (c < 0x20 || (html && (c == '<' || c == '>' || c == '&'))) {
      appendUnicodeEscape(out, c);
    } else if (slash && c == '/') {
      out += "\\/";
    } else if (ascii && c >= 0x80) {
      size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
      if (n == 0 || i + n > v.size()) {
        out += char(c);
        continue;
      }
      uint32_t cp = c & (0x7F >> n);
      for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(v[i + k]) & 0x3F);
      i += n - 1;
      if (cp >= 0x10000) {
        cp -= 0x10000;
        appendUnicodeEscape(out, 0xD800 + (cp >> 10));
        appendUnicodeEscape(out, 0xDC00 + (cp & 0x3FF));
      } else {
        appendUnicodeEscape(out, cp);
      }
    } else {
      out += char(c);
    }
  }
  return out;
}

// Every byte but letters, digits and -_.~ as %XX; a blank as "+" in a query's form.
std::string percentEncode(std::string_view v, bool query) {
  std::string out;
  for (char ch : v) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += ch;
    } else if (query && c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += char(std::toupper(static_cast<unsigned char>(kHex[c >> 4])));
      out += char(std::toupper(static_cast<unsigned char>(kHex[c & 0xF])));
    }
  }
  return out;
}

bool isSecretKey(std::string_view key, MarkedKeys marked) {
  return isSecretName(key) || std::find(marked.begin(), marked.end(), key) != marked.end();
}

}  // namespace

bool looksLikeJWT(std::string_view s) {
  if (!s.starts_with("eyJ")) return false;
  int dots = 0;
  for (char c : s) {
    if (c == '.') {
      ++dots;
    } else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '=')) {
      return false;
    }
  }
  return dots == 2;
}

bool isSecretName(std::string_view name) {
  std::string n;
  for (char c : name) {
    if (c == '_' || c == '-' || c == ' ') continue;
    n += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  for (auto w : kSecretWords) {
    if (n.find(w) != std::string::npos) return true;
  }
  return false;
}

std::string maskUserinfo(std::string_view text) {
  if (text.find('@') == std::string_view::npos) return std::string(text);
  return maskBareUserinfo(maskSchemeUserinfo(text));
}

std::string_view urlUserinfo(std::string_view url) {
  if (size_t scheme = url.find("://"); scheme != std::string_view::npos)
    url.remove_prefix(scheme + 3);
  size_t first = std::min(url.find_first_of("/?#"), url.size());
  return url.substr(0, userinfoLength(url, first, lastHostSign(url)));
}

std::vector<std::string> userinfoSecrets(std::string_view url) {
  std::string_view info = urlUserinfo(url);
  if (info.empty()) return {};
  std::vector<std::string> out{std::string(info)};
  if (std::string plain = unescape(info, false); plain != info) out.push_back(std::move(plain));
  if (size_t colon = info.find(':'); colon != std::string_view::npos) {
    std::string_view password = info.substr(colon + 1);
    out.emplace_back(password);
    if (std::string plain = unescape(password, false); plain != password)
      out.push_back(std::move(plain));
  }
  return out;
}

std::string maskURL(std::string_view url) {
  std::string_view info = urlUserinfo(url);
  std::string out;
  size_t rest = 0;
  if (!info.empty()) {
    rest = static_cast<size_t>(info.data() - url.data());
    out.append(url.substr(0, rest));
    out += kMask;
    rest += info.size();
  }
  // A query's values may be anything the user keeps secret: only their names are shown.
  size_t query = url.find('?', rest);
  if (query == std::string_view::npos) {
    out.append(url.substr(rest));
  } else {
    out.append(url.substr(rest, query + 1 - rest));
    out += maskQueryValues(url.substr(query + 1));
  }
  return maskUserinfo(out);
}

std::string maskTokens(std::string_view text, KnownSecrets known) {
  // No copy of a large answer for the common case, in which it quotes no secret.
  bool quoted = quotesAny(text, known);
  std::string knownMasked = quoted ? maskKnown(text, known) : std::string();
  std::string_view view = quoted ? std::string_view(knownMasked) : text;
  if (view.find('@') == std::string_view::npos) return maskJWTRuns(view);
  return maskJWTRuns(maskUserinfo(view));
}

std::string maskJSON(std::string_view json, MarkedKeys marked, KnownSecrets known,
                     KnownSecrets values) {
  if (!quotesAny(json, values)) return maskTokens(maskMembers(json, marked, {}), known);
  std::vector<std::string> all(known.begin(), known.end());
  all.insert(all.end(), values.begin(), values.end());
  return maskTokens(maskMembers(json, marked, values), all);
}

std::vector<std::string> secretQueryValues(std::string_view q, MarkedKeys marked) {
  std::vector<std::string> out;
  for (size_t start = 0; start < q.size();) {
    size_t amp = std::min(q.find('&', start), q.size());
    std::string_view pair = q.substr(start, amp - start);
    size_t eq = pair.find('=');
    if (eq != std::string_view::npos && eq + 1 < pair.size() &&
        isSecretKey(unescape(pair.substr(0, eq), true), marked))
      out.push_back(unescape(pair.substr(eq + 1), true));
    start = amp + 1;
  }
  return out;
}

std::vector<std::string> secretMemberValues(std::string_view s, MarkedKeys marked) {
  std::vector<std::string> out;
  std::string key, text;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '"') {
      ++i;
      continue;
    }
    i = scanString(s, i, key);
    size_t colon = skipSpace(s, i);
    if (colon >= s.size() || s[colon] != ':' || !isSecretKey(key, marked)) continue;
    size_t value = skipSpace(s, colon + 1);
    if (value >= s.size()) break;
    if (s[value] == '"') {
      // The member's value is read here and passed; the members inside an object or a list
      // are read on from the key on.
      i = scanString(s, value, text);
      out.push_back(text);
    } else {
      out.emplace_back(s.substr(value, skipValue(s, value) - value));
    }
  }
  return out;
}

std::vector<std::string> valueForms(std::string_view v) {
  std::vector<std::string> out;
  auto add = [&](std::string form) {
    if (std::find(out.begin(), out.end(), form) == out.end()) out.push_back(std::move(form));
  };
  add(std::string(v));
  // Each encoder escapes its own choice of these: every mix of them.
  for (int mix = 0; mix < 8; ++mix) add(jsonEscape(v, mix & 1, mix & 2, mix & 4));
  add(percentEncode(v, true));
  add(percentEncode(v, false));
  return out;
}

namespace {

std::string maskMembers(std::string_view s, MarkedKeys marked, KnownSecrets quoted) {
  std::string out;
  out.reserve(s.size());
  std::string key;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '"') {
      out += s[i++];
      continue;
    }
    size_t end = scanString(s, i, key);
    size_t colon = skipSpace(s, end);
    bool isKey = colon < s.size() && s[colon] == ':';
    if (!isKey &&
        (looksLikeJWT(key) || (!quoted.empty() && quotesAny(s.substr(i, end - i), quoted)))) {
      out += '"';
      out += kMask;
      out += '"';
    } else {
      out.append(s.substr(i, end - i));
    }
    i = end;
    if (!isKey || !isSecretKey(key, marked)) continue;
    size_t value = skipSpace(s, colon + 1);
    out.append(s.substr(i, value - i));
    out += '"';
    out += kMask;
    out += '"';
    i = skipValue(s, value);
  }
  return out;
}

}  // namespace

std::string maskQuery(std::string_view q, MarkedKeys marked) {
  std::string out;
  size_t start = 0;
  while (start <= q.size()) {
    size_t amp = q.find('&', start);
    if (amp == std::string_view::npos) amp = q.size();
    std::string_view pair = q.substr(start, amp - start);
    size_t eq = pair.find('=');
    if (start > 0) out += '&';
    if (eq != std::string_view::npos && isSecretKey(unescape(pair.substr(0, eq), true), marked)) {
      out.append(pair.substr(0, eq + 1));
      out += kMask;
    } else {
      out.append(pair);
    }
    start = amp + 1;
  }
  return out;
}

std::string maskBody(std::string_view body, MarkedKeys marked, KnownSecrets known,
                     KnownSecrets values) {
  size_t first = skipSpace(body, 0);
  size_t last = body.size();
  while (last > first && isBlank(body[last - 1])) --last;
  if (looksLikeJWT(body.substr(first, last - first))) return std::string(kMask);
  return maskJSON(body, marked, known, values);
}

std::string maskHeader(std::string_view name, std::string_view value) {
  return isSecretName(name) ? std::string(kMask) : std::string(value);
}

}  // namespace sdk::openapi
