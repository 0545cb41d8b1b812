/*
 * Sets up the background renewal of the configured token. newJWTRefresher picks and parses the
 * endpoint, then passes a provider, a logger and a jwtStore seeded with the token to
 * iam::NewJWTRefresher. That store is what the refresher loads the token from and saves it to.
 */
#include "drelm/refresher_setup.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "drelm/formatter.h"
#include "iam/jwt_provider.h"
#include "sdk/openapi/redact.h"
#include "sdk/openapi/url.h"

namespace drelm {

using sdk::core::Error;
using sdk::core::fail;
using sdk::core::Result;

const char* const defaultJWTRefreshURL = DRELM_DEFAULT_JWT_REFRESH_URL;

sdk::core::LogOutput refresherLogOutput = [](std::string_view line) {
  // Written by length, since a string_view need not end in a null character.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
};

namespace {
constexpr auto kRefreshInterval = std::chrono::hours(12);
}

// Each call makes a fresh copy, so a token handed out earlier does not change when StoreJWT
// overwrites the member.
Result<std::shared_ptr<const iam::JWT>> jwtStore::LoadJWT() {
  return std::make_shared<const iam::JWT>(jwt);
}

Result<void> jwtStore::StoreJWT(const iam::JWT& token) {
  jwt = token;
  return {};
}

Result<std::shared_ptr<iam::JWTRefresher>> newJWTRefresher(
    const sdk::core::Context& ctx, const iam::JWT& jwt,
    std::shared_ptr<const sdk::openapi::HttpClient> trustFrom) {
  const char* env = std::getenv("JWT_REFRESH_URL");
  // A variable set to the empty string counts as unset: it selects the default and does not turn
  // renewal off.
  std::string text = env != nullptr && *env != '\0' ? env : defaultJWTRefreshURL;
  if (text.empty()) return std::shared_ptr<iam::JWTRefresher>();

  auto url = sdk::openapi::parseRequestURI(text);
  if (!url)
    return fail(
        Error::wrap(fmt::format("failed to parse JWT refresh URL {}", sdk::openapi::maskURL(text)),
                    url.error()));
  auto provider = iam::NewJWTProvider(*url);
  provider->trustFrom = std::move(trustFrom);

  auto log = std::make_shared<sdk::core::Logger>();
  log->setOutput(refresherLogOutput);
  log->setFormatter(std::make_shared<Formatter>());
  log->setLevel(tfLevelToLoggerLevel(tfLogLevelText()));

  return iam::NewJWTRefresher(ctx, std::move(log), std::move(provider),
                              std::make_shared<jwtStore>(jwt), kRefreshInterval);
}

}  // namespace drelm
