/*
 * Checks how parseRequestURI splits an address into scheme, host and path, and the exact error
 * text it gives for one it refuses. Everything runs from one table: a row with an empty err must
 * parse and match field by field, and any other row must fail with precisely that text. The
 * refused rows cover ports, host names, escapes and IP literals, and some of them pin how user
 * information and a query value are masked in the quoted address.
 */
#include "sdk/openapi/url.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseRequestURI, Table) {
  struct Case {
    std::string in;
    std::string scheme, host, path;
    std::string err;  // empty: accepted
  } cases[] = {
      {"https://id.example.test/v1/oauth/jwt/refresh", "https", "id.example.test",
       "/v1/oauth/jwt/refresh", ""},
      {"HTTPS://h:8443/p?x=1", "https", "h:8443", "/p", ""},
      {"https://user@h/p", "https", "h", "/p", ""},
      {"https://[::1]:9/p", "https", "[::1]:9", "/p", ""},
      {"/v1/oauth/jwt/refresh", "", "", "/v1/oauth/jwt/refresh", ""},
      {"mailto:someone", "mailto", "", "", ""},
      {"relative/path", "", "", "", R"(parse "relative/path": invalid URI for request)"},
      {"h:80", "h", "", "", ""},
      {"", "", "", "", R"(parse "": empty url)"},
      {":nope", "", "", "", R"(parse ":nope": missing protocol scheme)"},
      {"https://h/a\nb", "", "", "",
       R"(parse "https://h/a\nb": net/url: invalid control character in URL)"},
      {"https://h:port/p", "", "", "",
       R"(parse "https://h:port/p": invalid port ":port" after host)"},
      {"https://h/%zz", "", "", "", R"(parse "https://h/%zz": invalid URL escape "%zz")"},
      {"https://h/%4", "", "", "", R"(parse "https://h/%4": invalid URL escape "%4")"},
      {"https://a b/", "", "", "", R"(parse "https://a b/": invalid character " " in host name)"},
      // The user information of the address it quotes is masked, whatever it holds.
      {"https://alice:S3cretPW@a b/", "", "", "",
       R"(parse "https://********@a b/": invalid character " " in host name)"},
      {"https://alice:S3cret PW@h:port/", "", "", "",
       R"(parse "https://********@h:port/": invalid port ":port" after host)"},
      // A password holding "/" or "?" ends the authority early for the parser, which then quotes
      // a piece of it as a port or a host name: that piece is masked too.
      {"https://alice:S3cret/PW@h/", "", "", "",
       R"(parse "https://********@h/": invalid port "********" after host)"},
      {"https://alice:S3c?ret@h/x?y=1", "", "", "",
       R"(parse "https://********@h/x?y=********": invalid port "********" after host)"},
      {"https://al ice:S3cret/PW@h/", "", "", "",
       R"(parse "https://********@h/": invalid character "********" in host name)"},
      // IP literals: the address, an optional zone, an optional port, nothing else.
      {"http://[::1]/", "http", "[::1]", "/", ""},
      {"http://[::1]:/", "http", "[::1]:", "/", ""},
      {"https://[fe80::1%25eth0]:8443/r", "https", "[fe80::1%25eth0]:8443", "/r", ""},
      {"https://[::ffff:192.0.2.1]/r", "https", "[::ffff:192.0.2.1]", "/r", ""},
      {"https://[2001:db8:0:0:0:0:2:1]/r", "https", "[2001:db8:0:0:0:0:2:1]", "/r", ""},
      {"https://[1:2:3:4:5:6:7::]/r", "https", "[1:2:3:4:5:6:7::]", "/r", ""},
      {"http://[::1", "", "", "", R"(parse "http://[::1": missing ']' in host)"},
      {"http://[::1/x", "", "", "", R"(parse "http://[::1/x": missing ']' in host)"},
      {"http://[::1]x/", "", "", "", R"(parse "http://[::1]x/": invalid port "x" after host)"},
      {"http://[::1]:8x/", "", "", "",
       R"(parse "http://[::1]:8x/": invalid port ":8x" after host)"},
      {"http://[::1]]/", "", "", "", R"(parse "http://[::1]]/": invalid port "]" after host)"},
      {"http://[]/", "", "", "", R"(parse "http://[]/": invalid IPv6 host "[]")"},
      {"http://[example.com]/", "", "", "",
       R"(parse "http://[example.com]/": invalid IPv6 host "[example.com]")"},
      {"http://[1:2:3:4:5:6:7:8:9]/", "", "", "",
       R"(parse "http://[1:2:3:4:5:6:7:8:9]/": invalid IPv6 host "[1:2:3:4:5:6:7:8:9]")"},
      {"http://[1::2::3]/", "", "", "",
       R"(parse "http://[1::2::3]/": invalid IPv6 host "[1::2::3]")"},
      {"http://[12345::]/", "", "", "",
       R"(parse "http://[12345::]/": invalid IPv6 host "[12345::]")"},
      {"http://[::1.2.3.256]/", "", "", "",
       R"(parse "http://[::1.2.3.256]/": invalid IPv6 host "[::1.2.3.256]")"},
      {"http://[fe80::1%eth0]/", "", "", "",
       R"(parse "http://[fe80::1%eth0]/": invalid zone "%eth0" in IPv6 host "[fe80::1%eth0]")"},
      {"http://[fe80::1%25]/", "", "", "",
       R"(parse "http://[fe80::1%25]/": invalid zone "%25" in IPv6 host "[fe80::1%25]")"},
      {"http://a[::1]/", "", "", "",
       R"(parse "http://a[::1]/": invalid character "[" in host name)"},
      {"http://h]/", "", "", "", R"(parse "http://h]/": invalid character "]" in host name)"},
  };
  for (auto& c : cases) {
    auto u = sdk::openapi::parseRequestURI(c.in);
    if (!c.err.empty()) {
      // ASSERT, because the next line reads the error and needs a failed result. It leaves the
      // whole test, so the rows after a wrongly accepted one do not run.
      ASSERT_FALSE(u) << c.in;
      EXPECT_EQ(u.error().text(), c.err);
      // The scheme, host and path of a refused row are never compared, which is why those rows
      // leave them empty.
      continue;
    }
    ASSERT_TRUE(u) << c.in << ": " << u.error().text();
    EXPECT_EQ(u->scheme, c.scheme) << c.in;
    EXPECT_EQ(u->host, c.host) << c.in;
    EXPECT_EQ(u->path, c.path) << c.in;
    // text must be the input unchanged: the "HTTPS" row keeps its capitals and its query here,
    // although scheme is lowercased.
    EXPECT_EQ(u->text, c.in);
  }
}

}  // namespace
