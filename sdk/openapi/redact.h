#pragma once
// Masks for the debug dump and for URLs in error texts: no token, password or key reaches a
// log or an error message in the clear.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sdk::openapi {

inline constexpr std::string_view kMask = "********";

// True when a JSON member, query parameter or header of this name holds a secret. Letter case,
// "_" and "-" are ignored; the name matches when it contains one of: password, passwd,
// passphrase, secret, token, privatekey, accesskey, apikey, jwt, credential, authorization,
// cookie, presharedkey, psk.
bool isSecretName(std::string_view name);

// A JSON web token (three base64url parts, the header starting "eyJ"): a bearer credential
// wherever it stands.
bool looksLikeJWT(std::string_view s);

// Keys the API description marks secret where their names do not tell: matched exactly, as
// written in the JSON or, unescaped, in the query.
using MarkedKeys = std::span<const std::string_view>;

// Texts the provider knows to be secret (the token it sent): masked wherever they stand.
using KnownSecrets = std::span<const std::string>;

// The text with every occurrence of a known secret, every run that looks like a JWT and the user
// information of every URL (as by maskUserinfo) replaced by the mask, inside longer text too
// ("token eyJ... is not valid", "Bearer eyJ..."). Known texts shorter than 8 bytes are left
// alone: they would mask ordinary words.
std::string maskTokens(std::string_view text, KnownSecrets known = {});

// The text with the user information of every URL in it masked, whoever wrote the text around
// it: "scheme://user:password@host" (also JSON's "scheme:\/\/") and, without a scheme,
// "user:password@host", as a proxy may be named. A URL in a text ends at a blank, a quote or a
// backslash other than JSON's escaped "/" ("\/"). Its user information ends at the last "@" before
// the host: where the authority's first part (up to "/", "?" or "#") reads "user:..." or
// "user@...", at the last "@" of the URL that a host follows, since a password may hold "/", "?",
// "#" and "@" unescaped.
std::string maskUserinfo(std::string_view text);

// The user information of one URL's or proxy's text ("user:password" of
// "scheme://user:password@host/path" or of "user:password@host:port"), found as maskUserinfo
// finds it, so a password holding "/", "?", "#", "@", ":" or a blank is whole in it. Empty when
// there is none.
std::string_view urlUserinfo(std::string_view url);

// The texts of a URL's user information a mask of known secrets takes: the whole and its
// password, each as written and unescaped (%XX), as libcurl sends it.
std::vector<std::string> userinfoSecrets(std::string_view url);

// One URL's text for an error or a log line: its user information (urlUserinfo) masked exactly,
// whatever characters it holds, every value of its query masked (a query's names are shown,
// never what they hold), and any other user information as by maskUserinfo.
std::string maskURL(std::string_view url);

// The JSON text with the value of every member whose name marks a secret (or that is one of
// marked) replaced by the mask (as a JSON string), every string that quotes one of values (a
// request's secret values) masked whole, and every JWT and known secret as by maskTokens. A
// platform's message around a value it quotes may hold more of it, cut or re-encoded. Works on
// malformed input and on text that is no JSON at all, without recursion.
std::string maskJSON(std::string_view json, MarkedKeys marked = {}, KnownSecrets known = {},
                     KnownSecrets values = {});

// A raw "k=v&k2=v2" query or form body with the values of secret (or marked) keys replaced by
// the mask.
std::string maskQuery(std::string_view query, MarkedKeys marked = {});

// A body for the debug dump: masked as by maskJSON, and a bare text that is one JWT (a raw
// token answer) as the mask.
std::string maskBody(std::string_view body, MarkedKeys marked = {}, KnownSecrets known = {},
                     KnownSecrets values = {});

// The values a request's query, form or JSON body gives to keys whose names mark a secret or
// that are marked, decoded: JSON members at any depth, strings as their text, other values as
// written.
std::vector<std::string> secretQueryValues(std::string_view query, MarkedKeys marked = {});
std::vector<std::string> secretMemberValues(std::string_view json, MarkedKeys marked = {});

// The texts one secret value takes where an answer may quote it: as it is, escaped in a JSON
// string (plain, and with any of "/", "<", ">" and "&", and what is past ASCII escaped) and
// percent-encoded as in a
// query ("+" for a blank) and as in a path ("%20"). Each form once.
std::vector<std::string> valueForms(std::string_view value);

// The value to show for a header.
std::string maskHeader(std::string_view name, std::string_view value);

}  // namespace sdk::openapi
