#pragma once
// The API error: what a reader builds for an answer whose status the operation does not
// document.
#include <string>
#include <utility>

#include "sdk/core/error.h"
#include "sdk/openapi/runtime.h"

namespace sdk::openapi {

// The error for an answer whose status the operation does not document.
class APIError : public core::ErrorPayload {
 public:
  APIError(std::string operationName, ClientResponse response, int code, std::string body = {})
      : OperationName(std::move(operationName)),
        Response(std::move(response)),
        Code(code),
        Body(std::move(body)) {
    Response.body = nullptr;  // the live body ends with the call; Body keeps its text
  }
  // "%s (status %d): %s" with the operation-name text, the code and the response's JSON form,
  // which is always "{}".
  std::string message() const override;

  std::string OperationName;
  ClientResponse Response;
  int Code;
  std::string Body;  // as received: what arrived before the body was cut off or stalled
};

// The API error for an undocumented status: reads what the body gives (a cut-off or stalled body
// keeps the text that arrived) and builds the operation-name text "unexpected response: %s: %s"
// from the status line and that text, its secrets masked as in the debug dump.
core::Error newAPIError(const ClientResponse& resp);
// The same with an operation-name text of the caller's; the body is still read for Body.
core::Error newAPIError(std::string operationName, const ClientResponse& resp);
// Whether err's chain holds the API error of an answer with this status.
bool isAPIErrorCode(const core::Error& err, int code);
// Whether err's chain holds an answer with this status in either form a failed call gives: the
// API error of an undocumented status or the typed answer of a documented one.
bool isAnswerStatus(const core::Error& err, int code);

}  // namespace sdk::openapi
