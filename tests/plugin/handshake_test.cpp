/*
 * Pins down the text formats a plugin and its client exchange at startup: the cookie check, the
 * choice of protocol version, the port range, unpadded base64 and the handshake line that uses it.
 * Each case calls a function directly with literal input, so no process or socket is needed.
 */
#include "sdk/plugin/handshake.h"

#include <gtest/gtest.h>

namespace sdk::plugin {
namespace {

TEST(MagicCookie, OnlyTheExactValueMatches) {
  EXPECT_TRUE(magicCookieMatches(kMagicCookieValue));
  EXPECT_FALSE(magicCookieMatches(std::nullopt));
  EXPECT_FALSE(magicCookieMatches(""));
  EXPECT_FALSE(magicCookieMatches(std::string(kMagicCookieValue) + " "));
  // With the line above, this shows that neither a longer nor a shorter value passes.
  EXPECT_FALSE(magicCookieMatches(kMagicCookieValue.substr(1)));
}

// An absent and an empty offer both count as unspecified. In a list, blanks around an entry are
// ignored and an entry that is no number is skipped, so "x,5" still gives 5.
TEST(ProtocolNegotiation, ServesFiveWhenOfferedOrUnspecified) {
  for (std::optional<std::string_view> offer :
       {std::optional<std::string_view>(), std::optional<std::string_view>(""),
        std::optional<std::string_view>("5"), std::optional<std::string_view>("4,5"),
        std::optional<std::string_view>("5,6"), std::optional<std::string_view>(" 4 , 5 "),
        std::optional<std::string_view>("x,5")}) {
    auto v = negotiateProtocolVersion(offer);
    ASSERT_TRUE(v) << (offer ? *offer : "(absent)");
    EXPECT_EQ(*v, 5);
  }
}

TEST(ProtocolNegotiation, RefusalNamesOfferedAndSupportedVersions) {
  // "50" and "05x" contain a 5 but are refused, because an entry must match as a whole.
  for (std::string_view offer : {"4", "3,4", "6", "50", "05x", "garbage"}) {
    auto v = negotiateProtocolVersion(offer);
    ASSERT_FALSE(v) << offer;
    EXPECT_NE(v.error().text().find(std::string(offer)), std::string::npos) << v.error().text();
    EXPECT_NE(v.error().text().find("version 5"), std::string::npos) << v.error().text();
  }
}

TEST(PortRange, Parsing) {
  // Separates three outcomes: an error (ok false), success without a range (want empty) and a
  // range. So "0".."0" succeeds with no range, while "0".."65535" gives one.
  struct Case {
    std::optional<std::string_view> min, max;
    bool ok;
    std::optional<PortRange> want;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, true, std::nullopt},
      {"10000", std::nullopt, true, std::nullopt},  // both or nothing
      {"", "25000", true, std::nullopt},
      {"0", "0", true, std::nullopt},
      {"10000", "25000", true, PortRange{10000, 25000}},
      {"4000", "4000", true, PortRange{4000, 4000}},
      {"0", "65535", true, PortRange{0, 65535}},
      {"25000", "10000", false, std::nullopt},
      {"-1", "10", false, std::nullopt},
      {"1", "65536", false, std::nullopt},
      {"ten", "20", false, std::nullopt},
      {"10x", "20", false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = parsePortRange(c.min, c.max);
    std::string label = std::string(c.min.value_or("-")) + ".." + std::string(c.max.value_or("-"));
    ASSERT_EQ(r.has_value(), c.ok) << label;
    if (!c.ok) {
      // The minimum's variable is named even when the maximum is at fault, as in "1".."65536".
      EXPECT_NE(r.error().text().find("PLUGIN_MIN_PORT"), std::string::npos) << r.error().text();
      continue;
    }
    // Must stop the test on a mismatch, since the checks below dereference the inner optional.
    ASSERT_EQ(r->has_value(), c.want.has_value()) << label;
    if (c.want) {
      EXPECT_EQ((*r)->min, c.want->min) << label;
      EXPECT_EQ((*r)->max, c.want->max) << label;
    }
  }
}

// One byte fills two characters, so "f" gives "Zg" without the usual "==".
TEST(Base64Raw, MatchesGoRawStdEncoding) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"f", "Zg"},
      {"fo", "Zm8"},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg"},
      {"\xff\xfe\xfd", "//79"},
      {std::string_view("\0\0", 2), "AAA"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(base64Raw(in), want);
}

TEST(HandshakeLine, FieldsInOrder) {
  EXPECT_EQ(handshakeLine(12345, ""), "1|5|tcp|127.0.0.1:12345|grpc|\n");
  // The last field is the second argument in base64; when that is empty, its leading bar stays.
  EXPECT_EQ(handshakeLine(1, "foo"), "1|5|tcp|127.0.0.1:1|grpc|Zm9v\n");
}

}  // namespace
}  // namespace sdk::plugin
