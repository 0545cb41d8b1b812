#pragma once
// The process's standard logger. Provider code writes lines prefixed "[DEBUG] ", "[WARN] " and
// the like; the plugin host installs a sink that turns each line into a levelled record. Before
// that (and in unit tests) lines go to standard error. Never pass a secret to it.
#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>

namespace sdk::core {

using LogSink = std::function<void(std::string_view line)>;

// Replaces the sink; returns the previous one. Safe from any thread.
LogSink setLogSink(LogSink sink);

// Writes one line (without its trailing newline) to the current sink.
void logLine(std::string_view line);

template <class... Args>
void logf(fmt::format_string<Args...> f, Args&&... args) {
  logLine(fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace sdk::core
