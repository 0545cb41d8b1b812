#pragma once
// Turns a logger line into the JSON record Terraform's plugin client parses and re-logs at the
// record's level: {"@level":"warn","@message":"...","@timestamp":"..."}.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/core/logger.h"

namespace sdk::plugin {

struct LeveledLine {
  std::string_view level;    // trace, debug, info, warn or error
  std::string_view message;  // the line without its level prefix
};

// "[WARN] x" -> {warn, x}; a line without a known prefix is a debug line, kept whole.
LeveledLine splitLevel(std::string_view line);

// RFC 3339 in UTC with microseconds: 2024-05-01T12:34:56.123456Z.
std::string formatTimestamp(std::chrono::system_clock::time_point t);

// The JSON text of s, quotes included; invalid UTF-8 becomes U+FFFD so the record stays valid.
std::string jsonString(std::string_view s);

// The most verbose level of the records Terraform keeps, from the TF_LOG_PROVIDER and TF_LOG it
// hands down: the first non-empty one, in any case; none set, or OFF, keeps no record. A name
// it does not know (JSON too) keeps them all, as Terraform then logs at TRACE. With
// TF_TEMP_LOG_PATH set, Terraform keeps every record in that file whatever the others say.
std::optional<core::Level> readerLogLevel(std::string_view providerLevel, std::string_view allLevel,
                                          std::string_view tempLogPath);

// One record, newline-terminated.
std::string formatLogRecord(std::string_view line, std::chrono::system_clock::time_point t);

}  // namespace sdk::plugin
