#include "iam/jwt_provider.h"

#include <fmt/format.h>

#include <algorithm>

#include "sdk/core/format.h"
#include "sdk/openapi/plain_get.h"
#include "sdk/openapi/redact.h"
#include "sdk/openapi/transport.h"

namespace iam {

using sdk::core::Context;
using sdk::core::Error;
using sdk::core::fail;
using sdk::core::Result;

namespace {

// tooLong: the failure of an answer past the bound of a token.
Result<JWT> readAnswer(const sdk::openapi::ClientResponse& resp, const Error& tooLong) {
  // Any status but 200 is a refusal whose body is not read; redirects are not followed.
  if (resp.code != 200) return fail(fmt::format("failed to refresh JWT, got status {}", resp.code));
  std::string body;
  if (auto r = resp.readAll(body); !r) {
    auto* past = sdk::core::errorAs<sdk::openapi::AnswerTooLarge>(r.error());
    if (past != nullptr && past->limit == kMaxJWTBytes) return fail(tooLong);
    return fail(Error::wrap("failed to read body of JWT refresh response", r.error()));
  }
  return ParseJWTUnverified(body);
}

}  // namespace

std::shared_ptr<JWTProvider> NewJWTProvider(const sdk::openapi::URL& url) {
  return std::make_shared<JWTProvider>(url);
}

Result<JWT> JWTProvider::RefreshJWT(const Context& ctx, const JWT& current) const {
  constexpr const char* kNoResponse = "failed to get JWT refresh response";
  auto refused = [&](const Error& cause) {
    return fail(Error::wrap(
        kNoResponse,
        Error::wrap(fmt::format("Get {}", sdk::core::quote(sdk::openapi::maskURL(url.text))),
                    cause)));
  };
  if (url.scheme != "https" && url.scheme != "http") {
    return refused(
        Error(fmt::format("unsupported protocol scheme {}", sdk::core::quote(url.scheme))));
  }
  if (url.host.empty()) return refused(Error("http: no Host in request URL"));
  const std::string& token = current.String();
  // A line break in the token would end the header early and start another one.
  if (token.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return refused(Error("net/http: invalid header field value for \"Authorization\""));
  }

  // No more of the answer is read than a token that could be sent: the rest would be held for
  // nothing.
  sdk::openapi::PlainRequest req{url.scheme,
                                 url.host,
                                 url.path,
                                 url.rawQuery,
                                 {{"Authorization", "Bearer " + token}},
                                 std::min(maxAnswer, kMaxJWTBytes),
                                 sdk::openapi::maskURL(url.text),
                                 sdk::openapi::userinfoSecrets(url.text)};
  Error tooLong = Error::tagged(
      Error(fmt::format("the JWT refresh endpoint {} handed out a token of more than {} bytes, "
                        "which a request header cannot carry",
                        sdk::core::quote(sdk::openapi::maskURL(url.text)), kMaxJWTBytes)),
      JWTTooLong{});
  std::optional<Result<JWT>> answer;
  // A client of its own for each refresh (the proxy settings are read as they stand now, and
  // nothing is kept open between renewals hours apart), trusting what the API's client trusts
  // when there is one: the certificate files are read once.
  auto client =
      trustFrom ? trustFrom->sharingTrust() : std::make_shared<sdk::openapi::HttpClient>();
  auto sent = sdk::openapi::plainGet(std::move(client), ctx, req,
                                     [&](const sdk::openapi::ClientResponse& resp) -> Result<void> {
                                       answer = readAnswer(resp, tooLong);
                                       return {};
                                     });
  if (answer) return std::move(*answer);
  return fail(Error::wrap(kNoResponse, sent.error()));
}

}  // namespace iam
