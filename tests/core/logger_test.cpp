#include "sdk/core/logger.h"

#include <gtest/gtest.h>

#include "sdk/core/format.h"
#include "sdk/core/log.h"

namespace {

TEST(Logger, ThresholdAndFormatter) {
  struct Upper : sdk::core::LogFormatter {
    sdk::core::Result<std::string> Format(const sdk::core::LogEntry& e) const override {
      return std::to_string(static_cast<int>(e.level)) + ":" + e.message + "\n";
    }
  };
  std::string out;
  sdk::core::Logger log;
  log.setOutput([&](std::string_view s) { out += s; });
  log.setFormatter(std::make_shared<Upper>());
  log.setLevel(sdk::core::Level::Info);
  log.debugf("hidden {}", 1);
  log.log(sdk::core::Level::Warn, "shown");
  log.log(sdk::core::Level::Info, "too");
  EXPECT_EQ(out, "3:shown\n4:too\n");
  log.setLevel(sdk::core::Level::Trace);
  log.debugf("d{}", 2);
  EXPECT_EQ(out, "3:shown\n4:too\n5:d2\n");
}

}  // namespace

namespace {

// A line quoting a whole hostile answer still makes one record of bounded size, through the
// standard log and through a levelled logger alike.
TEST(Logger, LongLinesAreCut) {
  const std::string huge = "[WARN] " + std::string(3 * sdk::core::kLogTextBound, 'x');
  std::string line;
  auto old = sdk::core::setLogSink([&](std::string_view l) { line = l; });
  sdk::core::logLine(huge);
  sdk::core::setLogSink(std::move(old));
  EXPECT_LE(line.size(), sdk::core::kLogTextBound + 64);
  EXPECT_TRUE(line.starts_with("[WARN] xxx")) << line.substr(0, 20);
  EXPECT_TRUE(line.ends_with(" more bytes left out]")) << line.substr(line.size() - 40);

  std::string out;
  sdk::core::Logger log;
  log.setOutput([&](std::string_view s) { out += s; });
  log.log(sdk::core::Level::Info, huge);
  EXPECT_LE(out.size(), sdk::core::kLogTextBound + 64);
}

}  // namespace

namespace {

// Counts how often it is formatted: a line nobody reads must not format its arguments.
struct Counted {
  int* formatted;
};

}  // namespace

template <>
struct fmt::formatter<Counted> : fmt::formatter<std::string_view> {
  auto format(const Counted& c, fmt::format_context& ctx) const {
    ++*c.formatted;
    return fmt::formatter<std::string_view>::format("v", ctx);
  }
};

namespace {

TEST(Logger, LinesPastTheLevelAreNeitherFormattedNorWritten) {
  using sdk::core::Level;
  const struct {
    std::optional<Level> level;
    std::string_view want;  // the first letters of the lines written
  } cases[] = {
      {std::nullopt, ""},   {Level::Error, "E"},     {Level::Warn, "WE"},
      {Level::Info, "IWE"}, {Level::Debug, "DIWEp"}, {Level::Trace, "TDIWEp"},
  };
  for (const auto& c : cases) {
    std::string written;
    int formatted = 0;
    auto old = sdk::core::setLogSink([&](std::string_view l) {
      written += l.starts_with("[") ? l.substr(1, 1) : l.substr(0, 1);
    });
    sdk::core::setLogLevel(c.level);
    const Counted v{&formatted};
    sdk::core::logf("[TRACE] {}", v);
    sdk::core::logf("[DEBUG] {}", v);
    sdk::core::logf("[INFO] {}", v);
    sdk::core::logf("[WARN] {}", v);
    sdk::core::logf("[ERROR] {}", v);
    sdk::core::logf("plain {}", v);  // a line without a level is a debug line
    sdk::core::setLogLevel(Level::Trace);
    sdk::core::setLogSink(std::move(old));
    EXPECT_EQ(written, c.want) << static_cast<int>(c.level.value_or(Level::Panic));
    EXPECT_EQ(formatted, static_cast<int>(c.want.size()))
        << static_cast<int>(c.level.value_or(Level::Panic));
  }
}

// A line formatted elsewhere is held to the same level.
TEST(Logger, WholeLinesPastTheLevelAreNotWritten) {
  std::string written;
  auto old = sdk::core::setLogSink([&](std::string_view l) { written += std::string(l) + ";"; });
  sdk::core::setLogLevel(sdk::core::Level::Warn);
  sdk::core::logLine("[DEBUG] d");
  sdk::core::logLine("no level");
  sdk::core::logLine("[WARN] w");
  sdk::core::setLogLevel(sdk::core::Level::Trace);
  sdk::core::setLogSink(std::move(old));
  EXPECT_EQ(written, "[WARN] w;");
}

}  // namespace

namespace {

// The level of a line is that of the text the host's record gets, wherever in the call its
// prefix was written: a warning whose prefix comes from an argument is a warning.
TEST(Logger, ALevelFromAnArgumentIsTheLinesLevel) {
  std::string written;
  auto old = sdk::core::setLogSink([&](std::string_view l) { written += std::string(l) + ";"; });
  sdk::core::setLogLevel(sdk::core::Level::Warn);
  sdk::core::logf("{} w", "[WARN]");
  sdk::core::logf("[{}] e", "ERROR");
  sdk::core::logf("{} d", "[DEBUG]");
  sdk::core::setLogLevel(sdk::core::Level::Trace);
  sdk::core::setLogSink(std::move(old));
  EXPECT_EQ(written, "[WARN] w;[ERROR] e;");
}

}  // namespace
