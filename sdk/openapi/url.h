#pragma once
// The refresh endpoint's address, parsed the way an HTTP server reads a request target: an
// absolute URI or an absolute path, nothing relative.
#include <string>
#include <string_view>

#include "sdk/core/result.h"

namespace sdk::openapi {

struct URL {
  std::string scheme;  // lower case; empty for a bare path
  std::string opaque;  // "scheme:opaque" forms
  std::string host;    // host[:port], without user information
  std::string path;    // as written (still escaped)
  std::string rawQuery;
  std::string text;  // the text it was parsed from, its only text form
};

// Failures read "parse \"<text>\": <reason>".
sdk::core::Result<URL> parseRequestURI(std::string_view text);

}  // namespace sdk::openapi
