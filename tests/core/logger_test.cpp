#include "sdk/core/logger.h"

#include <gtest/gtest.h>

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
