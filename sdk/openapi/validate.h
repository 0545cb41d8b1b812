#pragma once
// Validation failures of models: one failure per property (code, name, location, value,
// allowed values, message) and the composite "validation failure list" that Validate returns.
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/context.h"
#include "sdk/core/error.h"

namespace sdk::openapi {

inline constexpr int kCodeRequired = 602;
inline constexpr int kCodeEnum = 606;
inline constexpr int kCodeMaximum = 608;
inline constexpr int kCodeMinimum = 609;
inline constexpr int kCodeReadOnly = 619;
inline constexpr int kCodeComposite = 422;

class ValidationError : public core::ErrorPayload {
 public:
  int Code = 0;
  std::string Name;
  std::string In;
  std::string Value;                // the offending value as text (empty for a missing one)
  std::vector<std::string> Values;  // the allowed values of an enumeration
  std::string Message;

  std::string message() const override { return Message; }
};

class CompositeError : public core::ErrorPayload {
 public:
  int Code = kCodeComposite;
  std::string Message = "validation failure list";
  std::vector<core::Error> Errors;

  // The message, then ":" and each member's text on a line of its own.
  std::string message() const override;
};

// "%s in %s is required".
core::Error requiredError(std::string_view name, std::string_view in);
// "%s in %s should be one of %v", the allowed values as [a b c].
core::Error enumError(std::string_view name, std::string_view in, std::string_view value,
                      const std::vector<std::string>& allowed);
// "%s in %s should be less than or equal to %v" / "... greater than or equal to %v".
core::Error maximumError(std::string_view name, std::string_view in, int64_t value, int64_t max);
core::Error minimumError(std::string_view name, std::string_view in, int64_t value, int64_t min);
// "%s in %s is readOnly".
core::Error readOnlyError(std::string_view name, std::string_view in);
// The composite of errs; "validation failure list" with no members when errs is empty.
core::Error compositeError(std::vector<core::Error> errs);

// The mark that a ContextValidate is made for a request being sent: only then does a read-only
// property that holds a value fail.
core::Context withOperationRequest(const core::Context& parent);
bool isOperationRequest(const core::Context& ctx);

}  // namespace sdk::openapi
