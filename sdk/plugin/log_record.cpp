#include "sdk/plugin/log_record.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <utility>

#include "sdk/core/utf8.h"

namespace sdk::plugin {

namespace {

struct Prefix {
  std::string_view text;
  std::string_view level;
};
constexpr std::array<Prefix, 5> kPrefixes{{
    {"[TRACE] ", "trace"},
    {"[DEBUG] ", "debug"},
    {"[INFO] ", "info"},
    {"[WARN] ", "warn"},
    {"[ERROR] ", "error"},
}};

}  // namespace

LeveledLine splitLevel(std::string_view line) {
  for (const auto& p : kPrefixes) {
    if (line.starts_with(p.text)) return {p.level, line.substr(p.text.size())};
  }
  return {"debug", line};
}

std::optional<core::Level> readerLogLevel(std::string_view providerLevel, std::string_view allLevel,
                                          std::string_view tempLogPath) {
  if (!tempLogPath.empty()) return core::Level::Trace;
  const std::string_view text = providerLevel.empty() ? allLevel : providerLevel;
  if (text.empty()) return std::nullopt;
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  constexpr std::array<std::pair<std::string_view, core::Level>, 5> kNames{{
      {"TRACE", core::Level::Trace},
      {"DEBUG", core::Level::Debug},
      {"INFO", core::Level::Info},
      {"WARN", core::Level::Warn},
      {"ERROR", core::Level::Error},
  }};
  if (upper == "OFF") return std::nullopt;
  for (const auto& [name, level] : kNames) {
    if (upper == name) return level;
  }
  return core::Level::Trace;
}

std::string formatTimestamp(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  // The civil calendar of <chrono>: no C library call, so the same on every system and free
  // of time_t's range.
  auto us = floor<microseconds>(t);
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

std::string formatLogRecord(std::string_view line, std::chrono::system_clock::time_point t) {
  LeveledLine l = splitLevel(line);
  return fmt::format("{{\"@level\":\"{}\",\"@message\":{},\"@timestamp\":\"{}\"}}\n", l.level,
                     jsonString(l.message), formatTimestamp(t));
}

}  // namespace sdk::plugin
