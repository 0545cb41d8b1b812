#pragma once
// One token-refresh request: GET the refresh endpoint with the current token as bearer; a 200
// answer's body is the new token.
#include <memory>

#include "iam/jwt.h"
#include "sdk/core/context.h"
#include "sdk/core/result.h"
#include "sdk/openapi/runtime.h"
#include "sdk/openapi/url.h"

namespace iam {

class JWTProvider {
 public:
  explicit JWTProvider(sdk::openapi::URL url) : url(std::move(url)) {}

  // One request, bounded by ctx, through the API transport: proxies come from HTTPS_PROXY /
  // NO_PROXY, trust from SSL_CERT_FILE / SSL_CERT_DIR (else the system store); peers and host
  // names are verified. A token longer than kMaxJWTBytes is refused (JWTTooLong), and no more
  // of the answer than that is read.
  sdk::core::Result<JWT> RefreshJWT(const sdk::core::Context& ctx, const JWT& current) const;

  const sdk::openapi::URL url;
  // What the answer may hold; tests lower it to show the limit without sending 32 MiB.
  size_t maxAnswer = sdk::openapi::kMaxAnswerBytes;
  // The client whose trust each request's own client shares (the API's, so that the
  // certificate files are read once); none: each reads them anew.
  std::shared_ptr<const sdk::openapi::HttpClient> trustFrom;
};

std::shared_ptr<JWTProvider> NewJWTProvider(const sdk::openapi::URL& url);

}  // namespace iam
