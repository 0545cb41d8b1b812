#include "sdk/plugin/log_record.h"

#include <gtest/gtest.h>

#include "sdk/core/log.h"

namespace sdk::plugin {
namespace {

using std::chrono::system_clock;

system_clock::time_point at(int64_t micros) {
  return system_clock::time_point(
      std::chrono::duration_cast<system_clock::duration>(std::chrono::microseconds(micros)));
}

TEST(LogRecord, LevelFromPrefix) {
  const struct {
    std::string_view line, level, message;
  } cases[] = {
      {"[TRACE] t", "trace", "t"},
      {"[DEBUG] d", "debug", "d"},
      {"[INFO] i", "info", "i"},
      {"[WARN] x", "warn", "x"},
      {"[ERROR] e: cause", "error", "e: cause"},
      {"[WARN] ", "warn", ""},
      {"plain", "debug", "plain"},
      {"[WARN]x", "debug", "[WARN]x"},    // the prefix includes its space
      {"[warn] x", "debug", "[warn] x"},  // and its case
      {"[WARNING] x", "debug", "[WARNING] x"},
      {" [WARN] x", "debug", " [WARN] x"},
      {"", "debug", ""},
  };
  // The standard logger decides by the same prefixes whether a line is written at all.
  auto name = [](core::Level l) -> std::string_view {
    switch (l) {
      case core::Level::Trace:
        return "trace";
      case core::Level::Debug:
        return "debug";
      case core::Level::Info:
        return "info";
      case core::Level::Warn:
        return "warn";
      case core::Level::Error:
        return "error";
      default:
        return "?";
    }
  };
  for (const auto& c : cases) {
    LeveledLine l = splitLevel(c.line);
    EXPECT_EQ(l.level, c.level) << c.line;
    EXPECT_EQ(l.message, c.message) << c.line;
    EXPECT_EQ(name(core::lineLevel(c.line)), c.level) << c.line;
  }
}

// As Terraform reads its provider's log level: a level it would drop records at must never
// be one that keeps fewer records than Terraform does.
TEST(LogRecord, LevelTerraformReads) {
  using core::Level;
  const struct {
    std::string_view provider, all;
    std::optional<Level> want;
    std::string_view tempLog = "";
  } cases[] = {
      {"", "", std::nullopt},
      {"off", "", std::nullopt},
      {"OFF", "trace", std::nullopt},
      {"", "Off", std::nullopt},
      {"", "trace", Level::Trace},
      {"", "DEBUG", Level::Debug},
      {"", "info", Level::Info},
      {"", "Warn", Level::Warn},
      {"", "error", Level::Error},
      {"error", "trace", Level::Error},  // the provider's own setting wins
      {"debug", "", Level::Debug},
      {"", "json", Level::Trace},     // Terraform's JSON log is a TRACE log
      {"", "WARNING", Level::Trace},  // a name Terraform does not know means TRACE to it
      {"", "1", Level::Trace},
      {"", " warn", Level::Trace},
      {"verbose", "error", Level::Trace},
      // A crash log Terraform writes takes every record, whatever level the others name.
      {"", "", Level::Trace, "/tmp/terraform-log123"},
      {"off", "error", Level::Trace, "/tmp/terraform-log123"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readerLogLevel(c.provider, c.all, c.tempLog), c.want)
        << "TF_LOG_PROVIDER=" << c.provider << " TF_LOG=" << c.all
        << " TF_TEMP_LOG_PATH=" << c.tempLog;
  }
}

TEST(LogRecord, WholeRecord) {
  EXPECT_EQ(
      formatLogRecord("[WARN] x", at(1714566896123456)),
      "{\"@level\":\"warn\",\"@message\":\"x\",\"@timestamp\":\"2024-05-01T12:34:56.123456Z\"}\n");
}

TEST(LogRecord, TimestampIsRfc3339WithMicroseconds) {
  EXPECT_EQ(formatTimestamp(at(0)), "1970-01-01T00:00:00.000000Z");
  EXPECT_EQ(formatTimestamp(at(951782400000001)), "2000-02-29T00:00:00.000001Z");
  EXPECT_EQ(formatTimestamp(at(-1)), "1969-12-31T23:59:59.999999Z");
}

TEST(LogRecord, MessageIsEscapedIntoOneValidJsonLine) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"two\nlines\r\n", R"("two\nlines\r\n")"},
      {"tab\there", R"("tab\there")"},
      {std::string_view("nul\0bell\x07", 9), R"("nul\u0000bell\u0007")"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"bad \xff byte", R"("bad \ufffd byte")"},
      {"truncated \xe2\x82", R"("truncated \ufffd\ufffd")"},
      {"overlong \xc0\xaf", R"("overlong \ufffd\ufffd")"},
      {"surrogate \xed\xa0\x80", R"("surrogate \ufffd\ufffd\ufffd")"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(jsonString(in), want);
  EXPECT_EQ(formatLogRecord("[ERROR] a\nb", at(0)).find('\n'),
            formatLogRecord("[ERROR] a\nb", at(0)).size() - 1);
}

}  // namespace
}  // namespace sdk::plugin
