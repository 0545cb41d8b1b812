#include "drelm/formatter.h"

#include <cctype>
#include <cstdlib>

namespace drelm {

sdk::core::Result<std::string> Formatter::Format(const sdk::core::LogEntry& entry) const {
  const char* prefix = "[INFO] ";
  switch (entry.level) {
    case sdk::core::Level::Panic:
    case sdk::core::Level::Fatal:
    case sdk::core::Level::Error:
      prefix = "[ERROR] ";
      break;
    case sdk::core::Level::Warn:
      prefix = "[WARN] ";
      break;
    case sdk::core::Level::Debug:
      prefix = "[DEBUG] ";
      break;
    case sdk::core::Level::Trace:
      prefix = "[TRACE] ";
      break;
    case sdk::core::Level::Info:
      break;
  }
  return std::string(prefix) + entry.message + "\n";
}

sdk::core::Level tfLevelToLoggerLevel(std::string_view text) {
  std::string upper;
  for (char c : text)
    upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  if (upper == "TRACE") return sdk::core::Level::Trace;
  if (upper == "DEBUG") return sdk::core::Level::Debug;
  if (upper == "WARN") return sdk::core::Level::Warn;
  if (upper == "ERROR") return sdk::core::Level::Error;
  return sdk::core::Level::Info;
}

std::string tfLogLevelText() {
  const char* provider = std::getenv("TF_LOG_PROVIDER");
  const char* all = std::getenv("TF_LOG");
  if (provider != nullptr && *provider != '\0') return provider;
  return all != nullptr ? all : "";
}

}  // namespace drelm
