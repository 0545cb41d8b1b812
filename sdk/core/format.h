#pragma once
// Go-style formatting of the few verbs whose Go output differs from fmt's: %q (quoted with
// Go escapes), %v of a float (shortest form, exponent outside 1e-4..1e21) and of a duration
// (12h0m0s, 1m0s, 1.5s, 10ms). And the cut that bounds a text before it is shown.
#include <fmt/format.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace sdk::core {

// strconv.Quote: double quotes, \" \\ \n \t \r and \xNN / \uNNNN for the rest that is not
// printable; invalid UTF-8 bytes as \xNN.
std::string quote(std::string_view s);

// True when s is valid UTF-8 and quote would show each of its characters as it stands (quotes
// and backslashes aside): nothing in it can move a terminal's cursor or break a line.
bool isPrintable(std::string_view s);

// s with every control character but line breaks and tabs (C0, DEL and C1: what a terminal
// takes as a command, an ESC or a CR) escaped as quote escapes it ("\x1b", "\r", "\u009b");
// all else, invalid UTF-8 too, as it stands.
std::string escapeControls(std::string_view s);

// time.Duration.String.
std::string formatDuration(std::chrono::nanoseconds d);

// %v of a float64.
std::string formatFloat(double v);

// strconv.FormatFloat(v, 'f', -1, 64): shortest digits, never an exponent.
std::string formatFloatPlain(double v);

// What a text may occupy where a peer's words can reach it: a diagnostic's summary or detail,
// and one log record (the debug dump's included). Far above any message worth reading: a text
// past them came from a broken or hostile peer, and whole it could outgrow the plugin
// protocol's message limit and cost the answer that carries it.
inline constexpr size_t kDiagnosticTextBound = 16 * 1024;
inline constexpr size_t kLogTextBound = 64 * 1024;

// text when it holds at most bound bytes; otherwise its head, at most bound bytes and never
// ending inside a UTF-8 sequence, followed by " ... [N more bytes left out]".
std::string cutText(std::string_view text, size_t bound);

}  // namespace sdk::core
