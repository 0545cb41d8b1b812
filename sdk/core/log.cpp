#include "sdk/core/log.h"

#include <cstdio>
#include <mutex>

#include "sdk/core/format.h"

namespace sdk::core {

namespace {
// The standard logger is process-wide by nature; mu guards sink and serialises lines.
std::mutex mu;
LogSink& sink() {
  static LogSink s;
  return s;
}
}  // namespace

// Process-wide like the sink it stands in front of.
std::atomic<int> detail::logThreshold{static_cast<int>(Level::Trace)};

void setLogLevel(std::optional<Level> most) {
  detail::logThreshold.store(most ? static_cast<int>(*most) : -1, std::memory_order_relaxed);
}

LogSink setLogSink(LogSink s) {
  std::lock_guard l(mu);
  LogSink old = std::move(sink());
  sink() = std::move(s);
  return old;
}

void logLine(std::string_view text) {
  if (!logWanted(lineLevel(text))) return;
  // A line may quote a peer's answer: one record stays small whatever it quotes.
  std::string cut;
  std::string_view line = text;
  if (text.size() > kLogTextBound) line = cut = cutText(text, kLogTextBound);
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
