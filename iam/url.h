#pragma once
// The refresh endpoint's address, parsed the way an HTTP server reads a request target: an
// absolute URI or an absolute path, nothing relative.
#include <string>
#include <string_view>

#include "sdk/core/result.h"

namespace iam {

struct URL {
  std::string Scheme;  // lower case; empty for a bare path
  std::string Opaque;  // "scheme:opaque" forms
  std::string Host;    // host[:port], without user information
  std::string Path;    // as written (still escaped)
  std::string RawQuery;
  std::string raw;  // the text it was parsed from

  // The text form (the text it was parsed from).
  const std::string& String() const { return raw; }
};

// Failures read "parse \"<text>\": <reason>".
sdk::core::Result<URL> ParseRequestURI(std::string_view text);

}  // namespace iam
