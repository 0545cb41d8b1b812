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

LogSink setLogSink(LogSink s) {
  std::lock_guard l(mu);
  LogSink old = std::move(sink());
  sink() = std::move(s);
  return old;
}

void logLine(std::string_view text) {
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
