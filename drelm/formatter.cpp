#include "drelm/formatter.h"

#include <cctype>
#include <cstdlib>

namespace drelm {

sdk::core::Result<std::string> Formatter::Format(const iam::LogEntry& entry) const {
  const char* prefix = "[INFO] ";
  switch (entry.level) {
    case iam::Level::Panic:
    case iam::Level::Fatal:
    case iam::Level::Error:
      prefix = "[ERROR] ";
      break;
    case iam::Level::Warn:
      prefix = "[WARN] ";
      break;
    case iam::Level::Debug:
      prefix = "[DEBUG] ";
      break;
    case iam::Level::Trace:
      prefix = "[TRACE] ";
      break;
    case iam::Level::Info:
      break;
  }
  return std::string(prefix) + entry.message + "\n";
}

iam::Level tfLevelToLoggerLevel(std::string_view text) {
  std::string upper;
  for (char c : text)
    upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  if (upper == "TRACE") return iam::Level::Trace;
  if (upper == "DEBUG") return iam::Level::Debug;
  if (upper == "WARN") return iam::Level::Warn;
  if (upper == "ERROR") return iam::Level::Error;
  return iam::Level::Info;
}

std::string tfLogLevelText() {
  const char* provider = std::getenv("TF_LOG_PROVIDER");
  const char* all = std::getenv("TF_LOG");
  if (provider != nullptr && *provider != '\0') return provider;
  return all != nullptr ? all : "";
}

}  // namespace drelm
