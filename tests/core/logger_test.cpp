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
