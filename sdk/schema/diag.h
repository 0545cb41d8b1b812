#pragma once
// Diagnostics: what a callback reports to Terraform. The wire struct of the plugin seam is the
// diagnostic itself; these helpers build and inspect lists of them.
#include <fmt/format.h>

#include <string>

#include "sdk/core/error.h"
#include "sdk/protocol/provider_server.h"
#include "sdk/schema/value.h"

namespace sdk::schema {

using Diagnostic = sdk::protocol::Diagnostic;
using Diagnostics = sdk::protocol::Diagnostics;
using Severity = sdk::protocol::Diagnostic::Severity;

namespace diag {

// What a callback returns for a diagnostic that points at one attribute and says, in its
// detail, how to go on. The error's text is the summary.
struct AttributeProblem : sdk::core::ErrorPayload {
  AttributeProblem(Path p, std::string s, std::string d)
      : path(std::move(p)), summary(std::move(s)), detail(std::move(d)) {}
  Path path;
  std::string summary;
  std::string detail;
  std::string message() const override { return summary; }
};
// The error that carries such a problem; its text is the summary.
sdk::core::Error attributeProblem(Path path, std::string summary, std::string detail);

// One error diagnostic whose summary is the error's text, unchanged; with the path and detail
// of an AttributeProblem in its chain.
Diagnostics fromErr(const sdk::core::Error& e);
Diagnostic error(std::string summary, std::string detail = "");
Diagnostic warning(std::string summary, std::string detail = "");
// An error diagnostic about one attribute.
Diagnostic attributeDiagnostic(const Path& path, std::string summary, std::string detail = "");

template <class... Args>
Diagnostics errorf(fmt::format_string<Args...> f, Args&&... args) {
  return {error(fmt::format(f, std::forward<Args>(args)...))};
}

bool hasError(const Diagnostics& d);
// Appends b to a.
void append(Diagnostics& a, Diagnostics b);

// The wire form of a value path.
sdk::protocol::AttributePath toAttributePath(const Path& p);

}  // namespace diag
}  // namespace sdk::schema
