#include "sdk/core/format.h"

#include <gtest/gtest.h>

#include <limits>

using namespace std::chrono_literals;

TEST(Format, Quote) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"machine", "\"machine\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nnext\ttab", "\"line\\nnext\\ttab\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
      {"\x7f", "\"\\x7f\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"bad\xff", "\"bad\\xff\""},
      {"\xe2\x80\xa8", "\"\\u2028\""},
  };
  for (auto& c : cases) EXPECT_EQ(sdk::core::quote(c.in), c.want) << c.in;
}

// Printable is exactly what quote shows as it stands: a text it escapes anything of (beyond
// quotes and backslashes) is not, so a caller that prints a printable text raw shows what %q
// would.
TEST(Format, PrintableIsWhatQuoteLeavesAlone) {
  struct Case {
    std::string in;
    bool printable;
  } cases[] = {
      {"c1/cs1/42", true},
      {"a\"b\\c 'd' $(e); `f`", true},
      {"caf\xc3\xa9 \xe2\x9c\x93", true},
      {"", true},
      {"line\nnext", false},
      {"cr\r", false},
      {"tab\t", false},
      {"\x1b[2J", false},
      {std::string("nul\0x", 5), false},
      {"\x7f", false},
      {"c1 csi \xc2\x9b", false},
      {"bad\xff", false},
      {"cut \xe2\x80", false},
      {"\xe2\x80\xa8", false},
      {"\xef\xbb\xbf bom", false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(sdk::core::isPrintable(c.in), c.printable) << sdk::core::quote(c.in);
    std::string plain = "\"";
    for (char ch : c.in) plain += ch == '"' || ch == '\\' ? std::string{'\\', ch} : std::string{ch};
    EXPECT_EQ(sdk::core::quote(c.in) == plain + "\"", c.printable) << sdk::core::quote(c.in);
  }
}

TEST(Format, Duration) {
  struct Case {
    std::chrono::nanoseconds in;
    std::string want;
  } cases[] = {
      {0ns, "0s"},
      {12h, "12h0m0s"},
      {1min, "1m0s"},
      {10s, "10s"},
      {1500ms, "1.5s"},
      {10ms, "10ms"},
      {1500us, "1.5ms"},
      {999ns, "999ns"},
      {-90s, "-1m30s"},
      {2h + 3s, "2h0m3s"},
      {1us, "1\u00b5s"},
      {std::chrono::nanoseconds(std::numeric_limits<int64_t>::min()), "-2562047h47m16.854775808s"},
  };
  for (auto& c : cases) EXPECT_EQ(sdk::core::formatDuration(c.in), c.want);
}

TEST(Format, Float) {
  struct Case {
    double in;
    std::string want;
  } cases[] = {
      {0.1, "0.1"},
      {1e300, "1e+300"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {-2.5, "-2.5"},
      {3, "3"},
      {123456789.125, "123456789.125"},
  };
  for (auto& c : cases) EXPECT_EQ(sdk::core::formatFloat(c.in), c.want) << c.in;
  EXPECT_EQ(sdk::core::formatFloatPlain(1e21), "1000000000000000000000");
  EXPECT_EQ(sdk::core::formatFloatPlain(0.5), "0.5");
}

// A cut text keeps its head whole to the bound, never ends inside a UTF-8 sequence, and says how
// much it left out; a text within the bound is not touched.
TEST(Format, CutText) {
  struct Case {
    std::string in;
    size_t bound;
    std::string want;
  } cases[] = {
      {"short", 5, "short"},
      {"", 0, ""},
      {"abcdef", 4, "abcd ... [2 more bytes left out]"},
      {"ab\xc3\xa9z", 3, "ab ... [3 more bytes left out]"},  // é not split
      {"\xf0\x9f\x98\x80!", 2, " ... [5 more bytes left out]"},
      {std::string(100000, 'x'), 8, "xxxxxxxx ... [99992 more bytes left out]"},
  };
  for (const auto& c : cases) EXPECT_EQ(sdk::core::cutText(c.in, c.bound), c.want) << c.in;
}
