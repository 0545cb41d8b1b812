#include "sdk/openapi/redact.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/openapi/request_build.h"

namespace sdk::openapi {
namespace {

TEST(Redact, SecretNames) {
  for (const char* n :
       {"password",   "Password",   "admin_password", "passwd",        "secret",
        "secret_key", "tpm_secret", "private_key",    "access_key",    "s3_access_key",
        "api_key",    "X-Api-Key",  "apiKey",         "token",         "refresh_token",
        "client_jwt", "passphrase", "credentials",    "Authorization", "Proxy-Authorization",
        "Set-Cookie", "psk",        "pre_shared_key", "Wireguard-PSK"}) {
    EXPECT_TRUE(isSecretName(n)) << n;
  }
  for (const char* n : {"name", "cloudspace_id", "key", "public_key_name", "X-Fields", "Accept",
                        "location", "ssh_key"}) {
    EXPECT_FALSE(isSecretName(n)) << n;
  }
}

TEST(Redact, JSONMembers) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {R"({"name":"a","password":"p1"})", R"({"name":"a","password":"********"})"},
      {R"({"secret_key" : 12, "n": 1})", R"({"secret_key" : "********", "n": 1})"},
      {R"({"token":{"a":[1,{"b":"}"}]},"x":"y"})", R"({"token":"********","x":"y"})"},
      {R"([{"Access_Key":"k"},{"api_key":null}])",
       R"([{"Access_Key":"********"},{"api_key":"********"}])"},
      {R"({"pass\u0077ord":"p","note":"password"})",
       R"({"pass\u0077ord":"********","note":"password"})"},
      {R"({"a":"say \"token\": x"})", R"({"a":"say \"token\": x"})"},
      {R"({"nested":{"tpm_secret":"s"}})", R"({"nested":{"tpm_secret":"********"}})"},
      {R"({"password":)", R"({"password":"********")"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(maskJSON(c.in), c.want) << c.in;
}

TEST(Redact, TokensByTheirShape) {
  const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1In0.c2ln-_";
  EXPECT_TRUE(looksLikeJWT(jwt));
  for (const char* s : {"eyJ", "eyJa.b", "eyJa.b.c.d", "xeyJa.b.c", "eyJa.b c.d", "a.b.c"}) {
    EXPECT_FALSE(looksLikeJWT(s)) << s;
  }
  EXPECT_EQ(maskJSON("\"" + jwt + "\""), "\"********\"");
  EXPECT_EQ(maskJSON(R"({"kubeconfig":")" + jwt + R"(","n":"eyJ"})"),
            R"({"kubeconfig":"********","n":"eyJ"})");
  // A token stands masked even where it is a key: it is a credential wherever it stands.
  EXPECT_EQ(maskJSON(R"({")" + jwt + R"(":1})"), R"({"********":1})");
}

// A platform that quotes the token back ("token <JWT> is not valid", "Bearer <JWT>") must not
// show it: a JWT-shaped run is masked wherever it stands, the exact token the provider sent
// too, whatever its shape; what only resembles one stays.
TEST(Redact, QuotedTokens) {
  const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1In0.c2ln-_";
  const std::string sent = "opaque-static-token-42";
  const std::vector<std::string> known = {"Bearer " + sent, sent, "short"};
  struct Case {
    std::string in, want;
  } cases[] = {
      {R"({"message":"token )" + jwt + R"( is not valid"})",
       R"({"message":"token ******** is not valid"})"},
      {"Bearer " + jwt, "Bearer ********"},
      {"bad token " + jwt + ". try again", "bad token ********. try again"},
      {"(" + jwt + ")," + jwt, "(********),********"},
      {"access_token=" + jwt + "&x=1", "access_token=********&x=1"},
      {"jwe eyJhbGciOiJSU0EtT0FFUCJ9.a.b.c.d end", "jwe ******** end"},
      {R"({"detail":"sent )" + sent + R"("})", R"({"detail":"sent ********"})"},
      {"Authorization: Bearer " + sent, "Authorization: ********"},
      {"a short word stays", "a short word stays"},
      {"not one: eyJa.b, xeyJa.b.c, eyJ", "not one: eyJa.b, xeyJa.b.c, eyJ"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(maskJSON(c.in, {}, known), c.want) << c.in;
    EXPECT_EQ(maskBody(c.in, {}, known), c.want) << c.in;
  }
  EXPECT_EQ(maskTokens("x " + jwt + " y"), "x ******** y");
}

// The user information of a URL is masked wherever a text quotes it (libcurl quoting a proxy's
// address it cannot use, a platform's page echoing one), with or without a scheme, in JSON's
// escaped form too; the address around it stays readable, and what only resembles one stays.
TEST(Redact, UserinfoOfURLs) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Unsupported proxy scheme for 'htp://alice:S3cretPW@127.0.0.1:9'",
       "Unsupported proxy scheme for 'htp://********@127.0.0.1:9'"},
      {"Unsupported proxy syntax in 'http://alice:S3cretPW@127.0 .0.1:9'",
       "Unsupported proxy syntax in 'http://********@127.0 .0.1:9'"},
      {"'http://alice:S3cretPW@[127.0.0.1:9'", "'http://********@[127.0.0.1:9'"},
      {"Get \"https://u:p%40ss@h/x?y=1\": EOF", "Get \"https://********@h/x?y=1\": EOF"},
      {"https://token@h/ and http://a:b@c:1", "https://********@h/ and http://********@c:1"},
      {"via alice:S3cretPW@proxy.example:3128 refused", "via ********@proxy.example:3128 refused"},
      {"proxy=alice:S3cretPW@[::1]:3128", "proxy=********@[::1]:3128"},
      {R"({"url":"https:\/\/u:p@h\/x"})", R"({"url":"https:\/\/********@h\/x"})"},
      {R"({"proxy":"alice:S3cretPW@h"})", R"({"proxy":"********@h"})"},
      {"a@@b:c@d", "a@@********@d"},
      // A password holding what ends an authority's first part: masked to the "@" before the
      // host, whatever it holds.
      {"Unsupported proxy syntax in 'http://alice:S3cret/PW@127.0.0.1:9'",
       "Unsupported proxy syntax in 'http://********@127.0.0.1:9'"},
      {"'http://alice:S3c?ret#PW@127.0.0.1:9'", "'http://********@127.0.0.1:9'"},
      {"'http://alice:S3c@ret/x:y@proxy:9/'", "'http://********@proxy:9/'"},
      {"Get \"https://u:p/w?x#y@h/x?q=1\": EOF", "Get \"https://********@h/x?q=1\": EOF"},
      {"'https://p/?via=http://a:b@h/' and https://c:d/e@h2",
       "'https://p/?via=http://********@h/' and https://********@h2"},
      // Not user information.
      {"mail bob@example.com", "mail bob@example.com"},
      {"https://h/path@x and https://@h", "https://h/path@x and https://@h"},
      {"at 10:30 @ noon, a:b @c, host@a:b", "at 10:30 @ noon, a:b @c, host@a:b"},
      {"Get \"https://api.drelm.cloud/api/1/x\": EOF",
       "Get \"https://api.drelm.cloud/api/1/x\": EOF"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(maskUserinfo(c.in), c.want) << c.in;
    EXPECT_EQ(maskTokens(c.in), c.want) << c.in;
  }

  // One URL's own user information is found exactly, even where a blank defeats the pattern.
  EXPECT_EQ(urlUserinfo("alice:pw@host:3128"), "alice:pw");
  // Where the "@" before the host cannot be told from one in the path, the mask takes both.
  EXPECT_EQ(urlUserinfo("socks5h://a:b@c@h:1/p@q"), "a:b@c@h:1/p");
  EXPECT_EQ(urlUserinfo("http://host/a@b"), "");
  struct Shape {
    std::string url, info, masked;
  } shapes[] = {
      {"http://alice:S3cret/PW@127.0.0.1:9", "alice:S3cret/PW", "http://********@127.0.0.1:9"},
      {"http://alice:S3cret?PW@127.0.0.1:9", "alice:S3cret?PW", "http://********@127.0.0.1:9"},
      {"http://alice:S3cret#PW@127.0.0.1:9", "alice:S3cret#PW", "http://********@127.0.0.1:9"},
      {"http://alice:S3c@ret:PW@127.0.0.1:9/", "alice:S3c@ret:PW", "http://********@127.0.0.1:9/"},
      {"https://alice:S3cret PW@h/x", "alice:S3cret PW", "https://********@h/x"},
      {"alice:S3%2Fcret@proxy:3128", "alice:S3%2Fcret", "********@proxy:3128"},
      {"https://a:p/w@h/x?token=t&id=7", "a:p/w",
       "https://********@h/x?token=********&id=********"},
      {"https://h/x?user_data=%23cloud&flag", "", "https://h/x?user_data=********&flag"},
      {"https://h/x", "", "https://h/x"},
  };
  for (const auto& c : shapes) {
    EXPECT_EQ(urlUserinfo(c.url), c.info) << c.url;
    EXPECT_EQ(maskURL(c.url), c.masked) << c.url;
  }
  EXPECT_EQ(userinfoSecrets("http://alice:S3%2Fcret@h"),
            (std::vector<std::string>{"alice:S3%2Fcret", "alice:S3/cret", "S3%2Fcret", "S3/cret"}));
  EXPECT_EQ(userinfoSecrets("http://alice:p%40ssword1@h"),
            (std::vector<std::string>{"alice:p%40ssword1", "alice:p@ssword1", "p%40ssword1",
                                      "p@ssword1"}));
  EXPECT_EQ(userinfoSecrets("http://alice@h"), std::vector<std::string>{"alice"});
  EXPECT_TRUE(userinfoSecrets("http://h").empty());
  // Known as such, a password is masked outside any URL form too.
  const std::vector<std::string> known = userinfoSecrets("http://alice:S3cret PW@h");
  EXPECT_EQ(maskTokens("'http://alice:S3cret PW@h' and S3cret PW", known),
            "'http://********@h' and ********");
}

// A password holding "/" in the texts a user reads: JSON that escapes the "/" (the scheme's
// and the password's alike), and a host whose name starts with a character other than a
// letter or a digit. No part of the user information is left in the text; the host is.
TEST(Redact, PasswordsHoldingASlashInEveryForm) {
  struct Case {
    std::string in, host;
  } cases[] = {
      {R"({"proxy":"http:\/\/alice:S3c\/retPW@127.0.0.1:9"})", "127.0.0.1:9"},
      {R"({"url":"https:\/\/alice:S3c\/retPW@h.example\/x"})", "h.example"},
      {"'http://alice:S3c/retPW@_proxy.corp:3128'", "_proxy.corp:3128"},
      {"'http://alice:S3c/retPW@-proxy.corp:3128'", "-proxy.corp:3128"},
  };
  for (const auto& c : cases) {
    const std::string got = maskTokens(c.in);
    for (std::string_view part : {"alice", "S3c", "retPW"})
      EXPECT_EQ(got.find(part), std::string::npos) << c.in << " -> " << got;
    EXPECT_NE(got.find(c.host), std::string::npos) << c.in << " -> " << got;
  }
}

// A request's values for secret keys, in every form a refusal may quote them: the JSON string
// quoting one is masked whole (the platform's words around it may hold more of it), other text
// loses the value only, and what is no secret stays.
TEST(Redact, ARefusalQuotingARequestsSecretValues) {
  const std::string userdata = "#cloud-config\nroot:S3cr3t-Hunter2 <x&y>/é\n";
  std::vector<std::string> values;
  for (
      const auto& v : secretMemberValues(
          R"({"name":"web","user_data":"#cloud-config\nroot:S3cr3t-Hunter2 <x&y>/é\n","n":{"user_data":7}})",
          std::vector<std::string_view>{"user_data"}))
    for (auto& f : valueForms(v)) values.push_back(f);
  EXPECT_EQ(secretQueryValues("name=web&user_data=a%2Bb+c&password=p&empty=", {}),
            std::vector<std::string>{"p"});
  const std::string_view marked[] = {"user_data"};
  struct Case {
    std::string in, want;
  } cases[] = {
      {R"({"message":"#cloud-config\nroot:S3cr3t-Hunter2 \u003cx\u0026y\u003e\/\u00e9\n is no valid cloud-config","name":"web"})",
       R"({"message":"********","name":"web"})"},
      {R"({"user_data":"#cloud-config\nroot:S3cr3t-Hunter2 <x&y>/é\n","name":"web"})",
       R"({"user_data":"********","name":"web"})"},
      {"POST "
       "/vms?name=web&user_data=%23cloud-config%0Aroot%3AS3cr3t-Hunter2+%3Cx%26y%3E%2F%C3%A9%0A",
       "POST /vms?name=web&user_data=********"},
      {"refused: " + userdata, "refused: ********"},
  };
  for (const auto& c : cases) EXPECT_EQ(maskJSON(c.in, marked, {}, values), c.want) << c.in;
}

TEST(Redact, DeepNestingDoesNotRecurse) {
  std::string deep =
      "{\"token\":" + std::string(200000, '[') + std::string(200000, ']') + ",\"a\":1}";
  EXPECT_EQ(maskJSON(deep), "{\"token\":\"********\",\"a\":1}");
}

TEST(Redact, QueryValues) {
  EXPECT_EQ(maskQuery("name=a&password=p&x=1"), "name=a&password=********&x=1");
  EXPECT_EQ(maskQuery("api%5Fkey=k&secret+key=s"), "api%5Fkey=********&secret+key=********");
  EXPECT_EQ(maskQuery("token"), "token");
  EXPECT_EQ(maskQuery(""), "");
}

// Keys the description marks: exact keys, on top of the names, never a looser match.
TEST(Redact, MarkedKeys) {
  const std::string_view marked[] = {"key", "content"};
  EXPECT_EQ(
      maskJSON(R"({"key":"AKIA1","keys":"k","content":{"a":[1]},"Key":"K","password":"p"})",
               marked),
      R"({"key":"********","keys":"k","content":"********","Key":"K","password":"********"})");
  EXPECT_EQ(maskQuery("bucket=b&key=AKIA1&k%65y=AKIA2&keys=x&secret=s", marked),
            "bucket=b&key=********&k%65y=********&keys=x&secret=********");
  EXPECT_EQ(maskJSON(R"({"key":"AKIA1"})"), R"({"key":"AKIA1"})");

  BuiltRequest b;
  b.scheme = "https";
  b.host = "h";
  b.path = "/p";
  b.query = "key=AKIA1&region=r";
  b.secrets.requestKeys = {"key"};
  // An error text names the object by the path, never by what the query holds.
  EXPECT_EQ(b.textURL(), "https://h/p");
}

// A raw token answer (text, not JSON) is masked whole; other text keeps its JSON-shaped secrets
// and its tokens masked and the rest as it is.
TEST(Redact, Bodies) {
  const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1In0.c2ln";
  struct Case {
    std::string in, want;
  } cases[] = {
      {jwt, "********"},
      {"\n " + jwt + "\r\n", "********"},
      {jwt + " trailing", "******** trailing"},
      {"plain text", "plain text"},
      {R"({"token":"t"})", R"({"token":"********"})"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(maskBody(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace sdk::openapi
