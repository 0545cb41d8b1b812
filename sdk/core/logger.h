#pragma once
// A small levelled logger: a threshold, an output and a line formatter. The token refresher
// writes through one; the provider decides where its lines go and how they look.
#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "sdk/core/result.h"

namespace sdk::core {

// In order of verbosity: a message is written when its level is at or before the threshold.
enum class Level { Panic, Fatal, Error, Warn, Info, Debug, Trace };

struct LogEntry {
  Level level = Level::Info;
  std::string message;
};

class LogFormatter {
 public:
  virtual ~LogFormatter() = default;
  virtual sdk::core::Result<std::string> Format(const LogEntry& entry) const = 0;
};

using LogOutput = std::function<void(std::string_view)>;

// Configure it before handing it out; afterwards it is only read.
class Logger {
 public:
  void setOutput(LogOutput out) { out_ = std::move(out); }
  void setFormatter(std::shared_ptr<const LogFormatter> f) { formatter_ = std::move(f); }
  void setLevel(Level l) { level_ = l; }
  Level level() const { return level_; }
  bool enabled(Level l) const { return static_cast<int>(l) <= static_cast<int>(level_); }

  void log(Level l, std::string message) const;

  template <class... Args>
  void debugf(fmt::format_string<Args...> f, Args&&... args) const {
    if (enabled(Level::Debug)) log(Level::Debug, fmt::format(f, std::forward<Args>(args)...));
  }

 private:
  LogOutput out_;
  std::shared_ptr<const LogFormatter> formatter_;
  Level level_ = Level::Info;
};

}  // namespace sdk::core
