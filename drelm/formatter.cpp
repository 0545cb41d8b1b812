#include "drelm/formatter.h"

#include <fmt/format.h>

#include <cctype>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace drelm {

namespace {

using sdk::core::Level;

// The levels of Terraform's log, by the names it writes and reads them by.
constexpr std::pair<Level, std::string_view> kLevelNames[] = {
    {Level::Error, "ERROR"}, {Level::Warn, "WARN"},   {Level::Info, "INFO"},
    {Level::Debug, "DEBUG"}, {Level::Trace, "TRACE"},
};

}  // namespace

sdk::core::Result<std::string> Formatter::Format(const sdk::core::LogEntry& entry) const {
  // Terraform's log has nothing above ERROR; a level it has no name for is written as INFO.
  const Level level = entry.level < Level::Error ? Level::Error : entry.level;
  std::string_view name = "INFO";
  for (const auto& [named, text] : kLevelNames) {
    if (named == level) name = text;
  }
  return fmt::format("[{}] {}\n", name, entry.message);
}

Level tfLevelToLoggerLevel(std::string_view text) {
  std::string upper;
  for (char c : text)
    upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  for (const auto& [level, name] : kLevelNames) {
    if (upper == name) return level;
  }
  return Level::Info;
}

std::string tfLogLevelText() {
  const char* provider = std::getenv("TF_LOG_PROVIDER");
  const char* all = std::getenv("TF_LOG");
  if (provider != nullptr && *provider != '\0') return provider;
  return all != nullptr ? all : "";
}

}  // namespace drelm
