/*
 * Builds the diagnostics sent to Terraform out of texts, errors and value paths. Both warning and
 * attributeDiagnostic start from what error returns and then change one field, so a change to
 * error reaches them as well. fromErr picks between the plain and the attribute form by the
 * error's payload.
 */
#include "sdk/schema/diag.h"

namespace sdk::schema::diag {

sdk::core::Error attributeProblem(Path path, std::string summary, std::string detail) {
  return sdk::core::Error::typed(
      AttributeProblem(std::move(path), std::move(summary), std::move(detail)));
}

Diagnostics fromErr(const sdk::core::Error& e) {
  // The summary comes from e, not from the payload, so text wrapped around the problem on its way
  // up is kept.
  if (const auto* a = sdk::core::errorAs<AttributeProblem>(e))
    return {attributeDiagnostic(a->path, e.text(), a->detail)};
  return {error(e.text())};
}

Diagnostic error(std::string summary, std::string detail) {
  Diagnostic d;
  d.severity = Severity::Error;
  d.summary = std::move(summary);
  d.detail = std::move(detail);
  return d;
}

Diagnostic warning(std::string summary, std::string detail) {
  Diagnostic d = error(std::move(summary), std::move(detail));
  d.severity = Severity::Warning;
  return d;
}

Diagnostic attributeDiagnostic(const Path& path, std::string summary, std::string detail) {
  Diagnostic d = error(std::move(summary), std::move(detail));
  // With an empty path the attribute is left untouched.
  if (!path.empty()) d.attribute = toAttributePath(path);
  return d;
}

bool hasError(const Diagnostics& ds) {
  for (const auto& d : ds) {
    if (d.severity == Severity::Error) return true;
  }
  return false;
}

void append(Diagnostics& a, Diagnostics b) {
  for (auto& d : b) a.push_back(std::move(d));
}

sdk::protocol::AttributePath toAttributePath(const Path& p) {
  sdk::protocol::AttributePath out;
  for (const auto& s : p) {
    sdk::protocol::AttributePathStep w;
    // Only the field that belongs to the step's kind is copied: a name for attributes and keys, a
    // number for indexes.
    switch (s.kind) {
      case PathStep::Kind::Attr:
        w.kind = sdk::protocol::AttributePathStep::Kind::AttributeName;
        w.name = s.name;
        break;
      case PathStep::Kind::Key:
        w.kind = sdk::protocol::AttributePathStep::Kind::ElementKeyString;
        w.name = s.name;
        break;
      case PathStep::Kind::Index:
        w.kind = sdk::protocol::AttributePathStep::Kind::ElementKeyInt;
        w.index = s.index;
        break;
    }
    out.push_back(std::move(w));
  }
  return out;
}

}  // namespace sdk::schema::diag
