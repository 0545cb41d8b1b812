#pragma once
// The process's standard logger. Provider code writes lines prefixed "[DEBUG] ", "[WARN] " and
// the like; the plugin host installs a sink that turns each line into a levelled record. Before
// that (and in unit tests) lines go to standard error. Never pass a secret to it.
#include <fmt/format.h>

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "sdk/core/logger.h"

namespace sdk::core {

using LogSink = std::function<void(std::string_view line)>;

// Replaces the sink; returns the previous one. Safe from any thread.
LogSink setLogSink(LogSink sink);

// Lines more verbose than `most` are neither formatted nor written; none at all when it is
// empty. Until someone who knows the reader says otherwise, every line is written. Safe from
// any thread.
void setLogLevel(std::optional<Level> most);

struct LinePrefix {
  std::string_view text;
  Level level;
};
inline constexpr std::array<LinePrefix, 5> kLinePrefixes{{
    {"[TRACE] ", Level::Trace},
    {"[DEBUG] ", Level::Debug},
    {"[INFO] ", Level::Info},
    {"[WARN] ", Level::Warn},
    {"[ERROR] ", Level::Error},
}};

// The level of a line by its prefix, the one the host's record gets; a line without a known
// prefix is a debug line.
constexpr Level lineLevel(std::string_view line) {
  for (const auto& p : kLinePrefixes) {
    if (line.starts_with(p.text)) return p.level;
  }
  return Level::Debug;
}

// The level of every line a format string makes, where its literal start decides it; none
// where an argument may still write or finish the prefix ("{} ...", "[{}] ...").
constexpr std::optional<Level> formatLevel(std::string_view format) {
  std::string_view literal = format.substr(0, format.find('{'));
  for (const auto& p : kLinePrefixes) {
    if (literal.starts_with(p.text)) return p.level;
  }
  if (literal.size() == format.size()) return Level::Debug;
  for (const auto& p : kLinePrefixes) {
    if (p.text.starts_with(literal)) return std::nullopt;
  }
  return Level::Debug;
}

namespace detail {
// The most verbose level written, as an int (-1: none); read on every line, so kept apart from
// the sink's mutex.
extern std::atomic<int> logThreshold;
}  // namespace detail

inline bool logWanted(Level l) {
  return static_cast<int>(l) <= detail::logThreshold.load(std::memory_order_relaxed);
}

// Writes one line (without its trailing newline) to the current sink.
void logLine(std::string_view line);

// A format string with its line's level worked out as it compiles, so that a line nobody
// reads costs one test and never its formatting.
template <class... Args>
struct LogFormat {
  template <class S>
  requires std::is_convertible_v<const S&, std::string_view>
  consteval LogFormat(const S& s) : text(s), level(formatLevel(std::string_view(s))) {}
  fmt::format_string<Args...> text;
  std::optional<Level> level;  // none: the formatted line's prefix tells
};

template <class... Args>
void logf(LogFormat<std::type_identity_t<Args>...> f, Args&&... args) {
  if (f.level && !logWanted(*f.level)) return;
  std::string line = fmt::format(f.text, std::forward<Args>(args)...);
  if (!f.level && !logWanted(lineLevel(line))) return;
  logLine(line);
}

}  // namespace sdk::core
