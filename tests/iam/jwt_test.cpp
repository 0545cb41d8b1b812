/*
 * Checks how token texts are parsed without verification, how the exp claim becomes a time, how
 * tokens are written and read back as JSON and YAML, and how local times are printed. The tests
 * are largely tables of cases run through one loop, with the case name in the failure message.
 * Tokens come from makeToken, which takes the claims, then optionally the header and the
 * signature. Errors are compared by their text, so rewording a message in the parser means
 * changing the tables here. The time zone test changes TZ for the whole process and puts it back
 * after each case.
 */
#include "iam/jwt.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <string_view>

#include "test_server.h"
#include "tokens.h"

using testsupport::base64URL;
using testsupport::makeToken;

namespace {

// Needed by name where a case sets its own signature or joins the segments by hand.
const std::string kHeader = R"({"alg":"HS256","typ":"JWT"})";

// Accepting a token says nothing about its signature, so Valid stays false in each case. Claims
// must be non-null even when the claims segment is the JSON word null, which lets callers look up
// members without a check.
TEST(ParseJWTUnverified, Accepts) {
  // The padded case's header is 22 bytes, one more than seven groups of three, so its base64 ends
  // in two "=".
  struct Case {
    std::string name, text, method;
  } cases[] = {
      {"plain", makeToken(R"({"exp":1700000000})"), "HS256"},
      {"padded segments", base64URL(R"({"alg":"HS256","x":12})") + "==.eyJhIjoxfQ==.sig", "HS256"},
      {"arbitrary signature", makeToken("{}", kHeader, "not base64 at all!"), "HS256"},
      {"empty signature", makeToken("{}", kHeader, ""), "HS256"},
      {"null claims", makeToken("null"), "HS256"},
      {"other algorithm", makeToken("{}", R"({"alg":"ES512"})"), "ES512"},
      // Text is read as the API's answers are: what is no UTF-8 becomes U+FFFD.
      {"claim text not UTF-8", makeToken("{\"sub\":\"\xe9\",\"n\":\"\\ud800\"}"), "HS256"},
  };
  for (auto& c : cases) {
    auto t = iam::ParseJWTUnverified(c.text);
    ASSERT_TRUE(t) << c.name << ": " << t.error().text();
    EXPECT_EQ(t->String(), c.text) << c.name;
    EXPECT_EQ(t->token->Method, c.method) << c.name;
    EXPECT_FALSE(t->token->Valid) << c.name;
    EXPECT_NE(t->token->Claims, nullptr) << c.name;
  }
}

// A claim's number keeps its spelling, "1.5e9", while Expiry turns the same claim into 1500000000
// seconds.
TEST(ParseJWTUnverified, KeepsHeaderClaimsAndSignature) {
  std::string text = makeToken(R"({"sub":"u1","exp":1.5e9,"n":[1,"x"],"o":{"k":true},"d":1,"d":2})",
                               R"({"alg":"RS256","kid":"k1"})", "abc.def" + std::string());
  // Four segments: the "." in the signature makes it malformed.
  EXPECT_FALSE(iam::ParseJWTUnverified(text));

  text = makeToken(R"({"sub":"u1","exp":1.5e9,"n":[1,"x"],"o":{"k":true},"d":1,"d":2})",
                   R"({"alg":"RS256","kid":"k1"})", "raw-sig");
  auto t = iam::ParseJWTUnverified(text);
  ASSERT_TRUE(t) << t.error().text();
  // A string member's value, a number's text as written.
  auto member = [](const sdk::openapi::JsonValue& object, std::string_view key) {
    const sdk::openapi::JsonValue* v = object.find(key);
    return v == nullptr ? std::string("(absent)") : v->text();
  };
  EXPECT_EQ(member(*t->token->Header, "kid"), "k1");
  EXPECT_EQ(member(*t->token->Claims, "sub"), "u1");
  EXPECT_EQ(member(*t->token->Claims, "exp"), "1.5e9");
  ASSERT_TRUE(t->Expiry());
  EXPECT_EQ(t->Expiry()->time_since_epoch().count(), 1500000000);
  EXPECT_EQ(member(*t->token->Claims, "d"), "2");  // the later duplicate wins
  EXPECT_EQ(t->token->Signature, "raw-sig");
}

// Each refusal has to carry the common prefix, the text for the step that failed, and a wrapped
// cause. The steps are the segment count, then base64, JSON and the signing method.
TEST(ParseJWTUnverified, Refuses) {
  // In the header length case a lone "e" holds 6 bits, less than one byte, so no base64 text can
  // have that length.
  struct Case {
    std::string name, text, cause;
  } cases[] = {
      {"empty", "", "token contains an invalid number of segments"},
      {"two segments", base64URL(kHeader) + "." + base64URL("{}"),
       "token contains an invalid number of segments"},
      {"four segments", makeToken("{}") + ".x", "token contains an invalid number of segments"},
      {"header not base64", "e30*." + base64URL("{}") + ".s", "could not base64 decode header"},
      {"header length", "e." + base64URL("{}") + ".s", "could not base64 decode header"},
      {"header not JSON", base64URL("{alg") + "." + base64URL("{}") + ".s",
       "could not JSON decode header"},
      {"header not object", base64URL("[1]") + "." + base64URL("{}") + ".s",
       "could not JSON decode header"},
      {"claims not base64", base64URL(kHeader) + ".@@.s", "could not base64 decode claim"},
      {"claims not object", makeToken("\"x\""), "could not JSON decode claim"},
      {"claims trailing text", makeToken("{} x"), "could not JSON decode claim"},
      // As Go decodes a number into a float64; Expiry relies on it to read no such number.
      {"number past a float's range", makeToken(R"({"exp":1e400})"), "could not JSON decode claim"},
      {"alg missing", makeToken("{}", R"({"typ":"JWT"})"), "signing method (alg) is unspecified"},
      {"alg not a string", makeToken("{}", R"({"alg":1})"), "signing method (alg) is unspecified"},
      {"alg unknown", makeToken("{}", R"({"alg":"XX999"})"), "signing method (alg) is unavailable"},
  };
  for (auto& c : cases) {
    auto t = iam::ParseJWTUnverified(c.text);
    ASSERT_FALSE(t) << c.name;
    const std::string& msg = t.error().text();
    // rfind with a start of 0 can match only at the front, which makes this a prefix test.
    EXPECT_EQ(msg.rfind("failed to parse JWT (unverified): ", 0), 0u) << c.name << ": " << msg;
    EXPECT_NE(msg.find(c.cause), std::string::npos) << c.name << ": " << msg;
    ASSERT_NE(t.error().cause(), nullptr) << c.name;
  }
}

// Fractions are cut toward zero, so -1.5 gives -1 and not -2. Values outside int64_t stop at its
// limits: 100000000000000000000 is above 9223372036854775807 and gives that maximum. 1e-400 is too
// small for a double and reads as 0. A string of digits is not taken for a number.
TEST(JWT, Expiry) {
  struct Case {
    std::string name, claims;
    int64_t want;  // seconds; ignored when err is set
    std::string err;
  } cases[] = {
      {"integer", R"({"exp":1700000000})", 1700000000, ""},
      {"fraction cut off", R"({"exp":1700000000.999})", 1700000000, ""},
      {"negative toward zero", R"({"exp":-1.5})", -1, ""},
      {"exponent form", R"({"exp":1.7e9})", 1700000000, ""},
      {"huge saturates", R"({"exp":1e300})", std::numeric_limits<int64_t>::max(), ""},
      {"too small for a float", R"({"exp":1e-400})", 0, ""},
      {"integer past 64 bits", R"({"exp":100000000000000000000})",
       std::numeric_limits<int64_t>::max(), ""},
      {"negative integer past 64 bits", R"({"exp":-12345678901234567890})",
       std::numeric_limits<int64_t>::min(), ""},
      {"string of digits", R"({"exp":"1700000000"})", 0, "invalid JWT: invalid exp claim"},
      {"missing", R"({"sub":"x"})", 0, "invalid JWT: invalid exp claim"},
      {"null", R"({"exp":null})", 0, "invalid JWT: invalid exp claim"},
      {"null claims", "null", 0, "invalid JWT: invalid exp claim"},
  };
  for (auto& c : cases) {
    auto t = iam::ParseJWTUnverified(makeToken(c.claims));
    // Parsing must succeed even where the expiry is bad: a missing or mistyped exp is an error of
    // Expiry() alone.
    ASSERT_TRUE(t) << c.name;
    auto e = t->Expiry();
    if (c.err.empty()) {
      ASSERT_TRUE(e) << c.name << ": " << e.error().text();
      EXPECT_EQ(e->time_since_epoch().count(), c.want) << c.name;
    } else {
      ASSERT_FALSE(e) << c.name;
      EXPECT_EQ(e.error().text(), c.err) << c.name;
    }
  }
  // A default-made JWT has no claims to look in, which is reported differently from claims without
  // a usable exp.
  auto never = iam::JWT().Expiry();
  ASSERT_FALSE(never);
  EXPECT_EQ(never.error().text(), "invalid JWT: no standard claims found");
}

// The JSON form is the token text in quotes and the YAML form is the bare text.
TEST(JWT, JSONAndYAMLForms) {
  std::string text = makeToken(R"({"exp":1})");
  auto t = iam::ParseJWTUnverified(text);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->MarshalJSON(), "\"" + text + "\"");
  EXPECT_EQ(t->MarshalYAML(), text);

  iam::JWT back;
  ASSERT_TRUE(back.UnmarshalJSON(t->MarshalJSON()));
  EXPECT_EQ(back.String(), text);

  // Failures leave the receiver as it was.
  for (std::string bad : {std::string("42"), std::string("\"a.b\""), std::string("\"") + text}) {
    // The inputs fail in different ways: a number instead of a string, a string with two segments,
    // and a string whose closing quote is missing.
    auto r = back.UnmarshalJSON(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().text().rfind("failed to unmarshal JWT from JSON: ", 0), 0u)
        << r.error().text();
    EXPECT_EQ(back.String(), text);
  }

  iam::JWT odd(iam::Token{.Raw = "a\"<b>&\n"});
  EXPECT_EQ(odd.MarshalJSON(), R"("a\"\u003cb\u003e\u0026\n")");
}

// Compares addresses and not contents: a copy that duplicated the claims or the text would hold
// equal values and still fail.
TEST(JWT, CopiesShareTheDecodedMaps) {
  auto t = iam::ParseJWTUnverified(makeToken(R"({"exp":1})"));
  ASSERT_TRUE(t);
  iam::JWT copy = *t;
  EXPECT_EQ(copy.token->Claims.get(), t->token->Claims.get());
  // The text too: a request that takes the current token holds no copy of its own.
  EXPECT_EQ(&copy.String(), &t->String());
}

// The C library reads TZ again.
void reloadZone() {
#ifdef _WIN32
  _tzset();
#else
  // localtime_r, unlike localtime, need not look at TZ by itself, so a changed variable is sure to
  // count only after this call.
  tzset();
#endif
}

// The offset is numeric on every system, sign and minutes included, whatever the zone's name.
// Zones without summer time only: which rules a TZ value with a summer zone follows is the C
// library's own choice, and Windows' runtime makes it differently.
TEST(FormatLocalTime, OffsetInEveryZone) {
  constexpr long long kWinter = 1705320000;  // 2024-01-15 12:00:00 UTC
  constexpr long long kSummer = 1721044800;  // 2024-07-15 12:00:00 UTC
  // A TZ value counts hours west of UTC as positive, the reverse of the printed offset. IST-5:30
  // is therefore ahead, 12:00 becoming 17:30 +0530, and NST3:30 is behind, giving 08:30 -0330.
  // LHT-13 passes midnight into the 16th. EST5EDT is asked in January, when its winter offset
  // holds.
  struct Case {
    const char* zone;
    long long at;
    const char* want;  // the zone's name follows, as the C library spells it
  } cases[] = {
      {"UTC0", kWinter, "2024-01-15 12:00:00 +0000"},
      {"EST5EDT", kWinter, "2024-01-15 07:00:00 -0500"},
      {"IST-5:30", kWinter, "2024-01-15 17:30:00 +0530"},
      {"NPT-5:45", kSummer, "2024-07-15 17:45:00 +0545"},
      {"NST3:30", kWinter, "2024-01-15 08:30:00 -0330"},
      {"LHT-13", kWinter, "2024-01-16 01:00:00 +1300"},
  };
  for (const auto& c : cases) {
    {
      // The inner block ends this object's life before the last reloadZone(), so that call reads
      // the restored TZ and not the case's zone.
      openapi_test::ScopedEnv tz("TZ", c.zone);
      reloadZone();
      std::string got = iam::formatLocalTime(iam::TimeSeconds(std::chrono::seconds(c.at)));
      // The space belongs to the compared prefix. The result must then be longer than the prefix,
      // which proves that a zone name follows without fixing its spelling.
      std::string want = std::string(c.want) + " ";
      EXPECT_EQ(got.substr(0, want.size()), want) << c.zone;
      EXPECT_GT(got.size(), want.size()) << c.zone << ": no zone name in " << got;
    }
    reloadZone();
  }
}

}  // namespace
