#pragma once
// The token refresher's log: plain lines, the level in brackets, written to the standard error
// the process started with; its threshold follows TF_LOG_PROVIDER, else TF_LOG.
#include <string>
#include <string_view>

#include "sdk/core/logger.h"

namespace drelm {

class Formatter : public sdk::core::LogFormatter {
 public:
  // "[DEBUG] message\n"; never fails.
  sdk::core::Result<std::string> Format(const sdk::core::LogEntry& entry) const override;
};

// TRACE, DEBUG, INFO, WARN or ERROR in any case; anything else (WARNING too) is info.
sdk::core::Level tfLevelToLoggerLevel(std::string_view text);

// TF_LOG_PROVIDER when non-empty, else TF_LOG.
std::string tfLogLevelText();

}  // namespace drelm
