#pragma once
// Go-style formatting of the few verbs whose Go output differs from fmt's: %q (quoted with
// Go escapes), %v of a float (shortest form, exponent outside 1e-4..1e21) and of a duration
// (12h0m0s, 1m0s, 1.5s, 10ms).
#include <fmt/format.h>

#include <chrono>
#include <string>
#include <string_view>

namespace sdk::core {

// strconv.Quote: double quotes, \" \\ \n \t \r and \xNN / \uNNNN for the rest that is not
// printable; invalid UTF-8 bytes as \xNN.
std::string quote(std::string_view s);

// time.Duration.String.
std::string formatDuration(std::chrono::nanoseconds d);

// %v of a float64.
std::string formatFloat(double v);

// strconv.FormatFloat(v, 'f', -1, 64): shortest digits, never an exponent.
std::string formatFloatPlain(double v);

}  // namespace sdk::core
