/*
 * Checks identifiers and numbers before they are used, each function giving back either the value
 * or an error naming what was wrong. The two createdID overloads share one error text and differ
 * in what counts as absent: an empty string or 0. The other two hold a value to the int64 range,
 * one starting from text and one from a double.
 */
#include "drelm/ids.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "sdk/core/format.h"

namespace drelm {

using sdk::core::fail;
using sdk::core::Result;

namespace {
sdk::core::Error withoutIdentifier(std::string_view resource) {
  return sdk::core::Error(fmt::format("{} created without an identifier", resource));
}
}  // namespace

Result<std::string> createdID(std::string_view resource, std::string id) {
  if (id.empty()) return fail(withoutIdentifier(resource));
  return id;
}

Result<int64_t> createdID(std::string_view resource, int64_t id) {
  if (id == 0) return fail(withoutIdentifier(resource));
  return id;
}

Result<int64_t> parseResourceID(std::string_view id) {
  std::string_view digits = id;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  auto error = [&](const char* why) {
    return fail(fmt::format("strconv.ParseInt: parsing {}: {}", sdk::core::quote(id), why));
  };
  // Past this test id is known to be non-empty, which id.front() below relies on.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return error("invalid syntax");
  }
  // from_chars takes a leading '-' but not '+'.
  std::string_view text = id.front() == '+' ? digits : id;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc::result_out_of_range) return error("value out of range");
  if (ec != std::errc() || end != text.data() + text.size()) return error("invalid syntax");
  return v;
}

Result<int64_t> truncateToInt(double v, std::string_view what) {
  // 2^63 is exact as a double; every double below it in magnitude truncates into range.
  constexpr double kLimit = 9223372036854775808.0;
  // NaN is tested by name because both comparisons are false for it. -2^63 passes, being the least
  // int64, while 2^63 does not.
  if (std::isnan(v) || v >= kLimit || v < -kLimit) {
    return fail(
        fmt::format("{} value {} is outside the integer range", what, sdk::core::formatFloat(v)));
  }
  return static_cast<int64_t>(v);
}

}  // namespace drelm
