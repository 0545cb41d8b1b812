/*
 * Turns a plain log line into a one-line JSON record and works out from the settings which level
 * the reader wants. A record is built in three steps: the level prefix is split off, the message
 * is quoted as a JSON string and the time is written in UTC. Prefix splitting and level parsing
 * share one prefix table and one set of level names, so the two agree on what a level is called.
 */
#include "sdk/plugin/log_record.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <utility>

#include "sdk/core/log.h"
#include "sdk/core/utf8.h"

namespace sdk::plugin {

namespace {

// The level's name in a record, as Terraform's logger writes it.
std::string_view recordLevel(core::Level l) {
  switch (l) {
    case core::Level::Trace:
      return "trace";
    case core::Level::Debug:
      return "debug";
    case core::Level::Info:
      return "info";
    case core::Level::Warn:
      return "warn";
    default:
      return "error";
  }
}

}  // namespace

// The message is a view into the given line, so that line must outlive the result.
LeveledLine splitLevel(std::string_view line) {
  for (const auto& p : core::kLinePrefixes) {
    if (line.starts_with(p.text)) return {recordLevel(p.level), line.substr(p.text.size())};
  }
  // A line without a known prefix is kept whole and counts as debug.
  return {recordLevel(core::Level::Debug), line};
}

std::optional<core::Level> readerLogLevel(std::string_view providerLevel, std::string_view allLevel,
                                          std::string_view tempLogPath) {
  // A log path overrides both level settings, even "off".
  if (!tempLogPath.empty()) return core::Level::Trace;
  // The provider's own setting wins whenever it is not empty, so "off" there silences it although
  // the general level is "debug".
  const std::string_view text = providerLevel.empty() ? allLevel : providerLevel;
  if (text.empty()) return std::nullopt;
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "off") return std::nullopt;
  for (const auto& p : core::kLinePrefixes) {
    if (lower == recordLevel(p.level)) return p.level;
  }
  // A word that is no level name, such as "verbose", turns on everything rather than nothing.
  return core::Level::Trace;
}

std::string formatTimestamp(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  // The civil calendar of <chrono>: no C library call, so the same on every system and free
  // of time_t's range.
  auto us = floor<microseconds>(t);
  // Rounding down, not towards zero, keeps the time of day positive before 1970: one microsecond
  // before the epoch gives 1969-12-31T23:59:59.999999Z.
  auto day = floor<days>(us);
  year_month_day date{day};
  hh_mm_ss time{us - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     time.hours().count(), time.minutes().count(), time.seconds().count(),
                     time.subseconds().count());
}

std::string jsonString(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        ++i;
        continue;
      case '\\':
        out += "\\\\";
        ++i;
        continue;
      case '\n':
        out += "\\n";
        ++i;
        continue;
      case '\r':
        out += "\\r";
        ++i;
        continue;
      case '\t':
        out += "\\t";
        ++i;
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      out += fmt::format("\\u{:04x}", c);
      ++i;
      continue;
    }
    const core::Utf8Rune r = core::decodeUtf8(s, i);
    // A byte that does not decode is replaced on its own and reading resumes at the next one, so
    // the loop always advances and the valid text after it survives.
    if (r.cp < 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    out.append(s.substr(i, r.size));
    i += r.size;
  }
  out += '"';
  return out;
}

// The level goes in unquoted because it comes from a fixed set of names; the message needs
// escaping, which also keeps a line break inside it from splitting the record.
std::string formatLogRecord(std::string_view line, std::chrono::system_clock::time_point t) {
  LeveledLine l = splitLevel(line);
  return fmt::format("{{\"@level\":\"{}\",\"@message\":{},\"@timestamp\":\"{}\"}}\n", l.level,
                     jsonString(l.message), formatTimestamp(t));
}

}  // namespace sdk::plugin
