#pragma once
// The provider's token refresher: the refresh endpoint from JWT_REFRESH_URL or the built-in
// default, an in-memory store around the configured token, a 12-hour interval.
#include <memory>

#include "iam/jwt.h"
#include "iam/jwt_refresher.h"
#include "sdk/core/context.h"
#include "sdk/core/logger.h"
#include "sdk/core/result.h"
#include "sdk/openapi/runtime.h"

namespace drelm {

// The identity service's token-refresh endpoint (a build setting).
extern const char* const defaultJWTRefreshURL;

// Where the refresher's lines go. Standard error until main hands in the plugin host's sink for
// the standard error the process was started with (which the host keeps aside when it captures
// the streams); tests may replace it. Set before any provider task runs.
extern sdk::core::LogOutput refresherLogOutput;

// Keeps the token in memory; nothing is persisted.
class jwtStore : public iam::JWTStore {
 public:
  explicit jwtStore(iam::JWT jwt) : jwt(std::move(jwt)) {}
  sdk::core::Result<std::shared_ptr<const iam::JWT>> LoadJWT() override;
  sdk::core::Result<void> StoreJWT(const iam::JWT& token) override;

 private:
  iam::JWT jwt;  // used by the refresher alone, never from two tasks at once
};

// No refresher (and no error) when no refresh URL is configured at all. ctx bounds the first
// check and the life of the background task. Each renewal trusts what trustFrom (the API's
// client) trusts, when given: the certificate files are read once for both.
sdk::core::Result<std::shared_ptr<iam::JWTRefresher>> newJWTRefresher(
    const sdk::core::Context& ctx, const iam::JWT& jwt,
    std::shared_ptr<const sdk::openapi::HttpClient> trustFrom = nullptr);

}  // namespace drelm
