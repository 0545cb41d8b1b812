#include "sdk/core/log.h"

#include <cstdio>
#include <mutex>

namespace sdk::core {

namespace {
// The standard logger is process-wide by nature; mu guards sink and serialises lines.
std::mutex mu;
LogSink& sink() {
  static LogSink s;
  return s;
}
}  // namespace

LogSink setLogSink(LogSink s) {
  std::lock_guard l(mu);
  LogSink old = std::move(sink());
  sink() = std::move(s);
  return old;
}

void logLine(std::string_view line) {
  std::lock_guard l(mu);
  if (sink()) {
    sink()(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace sdk::core
