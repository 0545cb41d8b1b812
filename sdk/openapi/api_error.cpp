// The API error for an undocumented status.
#include "sdk/openapi/api_error.h"

#include <fmt/format.h>

#include <utility>

#include "sdk/openapi/redact.h"

namespace sdk::openapi {

std::string APIError::message() const {
  return fmt::format("{} (status {}): {}", OperationName, Code, "{}");
}

namespace {

// What arrived of the body. A read failure only ends the text: the status has already said
// what went wrong.
struct BodyText {
  std::string text;
  bool tooLarge = false;  // the body passed the answer limit
};

BodyText bodyText(const ClientResponse& resp) {
  BodyText b;
  if (auto r = resp.readAll(b.text); !r)
    b.tooLarge = core::errorAs<AnswerTooLarge>(r.error()) != nullptr;
  return b;
}

// The API error; for a body past the answer limit, under a short error that says so and gives
// the status, the API error kept as its cause for callers that tell errors by their status.
core::Error finish(APIError e, bool tooLargeBody, size_t limit) {
  int code = e.Code;
  auto err = core::Error::typed(std::move(e));
  if (!tooLargeBody) return err;
  AnswerTooLarge tooLarge(limit);
  return core::Error::tagged(
      core::Error(fmt::format("{} (status {})", tooLarge.message(), code), err), tooLarge);
}

}  // namespace

core::Error newAPIError(std::string operationName, const ClientResponse& resp) {
  BodyText body = bodyText(resp);
  return finish(APIError(std::move(operationName), resp, resp.code, std::move(body.text)),
                body.tooLarge, resp.maxBody);
}

core::Error newAPIError(const ClientResponse& resp) {
  BodyText body = bodyText(resp);
  // An answer may echo the request that failed, keys, passwords and the bearer token included:
  // the text that reaches diagnostics and logs shows them masked; Body keeps what arrived for
  // the caller.
  std::string name =
      fmt::format("unexpected response: {}: {}", resp.message,
                  maskJSON(body.text, resp.markedKeys, resp.sentSecrets, resp.sentValues));
  return finish(APIError(std::move(name), resp, resp.code, std::move(body.text)), body.tooLarge,
                resp.maxBody);
}

bool isAPIErrorCode(const core::Error& err, int code) {
  const APIError* e = core::errorAs<APIError>(err);
  return e != nullptr && e->Code == code;
}

bool isAnswerStatus(const core::Error& err, int code) {
  if (isAPIErrorCode(err, code)) return true;
  const TypedResponse* typed = core::errorAs<TypedResponse>(err);
  return typed != nullptr && typed->code() == code;
}

}  // namespace sdk::openapi
