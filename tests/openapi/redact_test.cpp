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
  EXPECT_EQ(b.maskedURL(), "https://h/p?key=********&region=r");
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
