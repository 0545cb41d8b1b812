#include "sdk/core/logger.h"

#include "sdk/core/format.h"

namespace sdk::core {

void Logger::log(Level l, std::string message) const {
  if (!enabled(l) || !out_) return;
  // A message may quote a peer's answer: one record stays small whatever it quotes.
  if (message.size() > kLogTextBound) message = cutText(message, kLogTextBound);
  LogEntry entry{l, std::move(message)};
  if (!formatter_) {
    out_(entry.message + "\n");
    return;
  }
  // A line the formatter cannot render is dropped rather than half written.
  if (auto line = formatter_->Format(entry)) out_(*line);
}

}  // namespace sdk::core
