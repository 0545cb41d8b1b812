#include "drelm/client.h"

#include <fmt/format.h>

#include "drelm/refresher_setup.h"
#include "iam/jwt.h"
#include "sdk/core/log.h"
#include "sdk/schema/provider.h"

namespace drelm {

using sdk::schema::Diagnostics;

sdk::openapi::AuthInfo drelmClient::getAuthInfo() const {
  if (jwtRefresher) return sdk::openapi::BearerToken(jwtRefresher->GetJWT().String());
  return sdk::openapi::BearerToken(staticJWT);
}

sdk::core::Duration drelmClient::getAPITimeout() const {
  // Nanoseconds hold about 292 years: a longer timeout is as good as none, and it saturates
  // rather than wrapping round to a deadline already past.
  using Duration = sdk::core::Duration;
  constexpr auto kMost = std::chrono::duration_cast<std::chrono::seconds>(Duration::max()).count();
  if (APITimeout > kMost) return Duration::max();
  if (APITimeout < -kMost) return Duration::min();
  return std::chrono::seconds(APITimeout);
}

std::shared_ptr<drelmClient> clientFromMeta(const std::any& meta) {
  if (auto* c = std::any_cast<std::shared_ptr<drelmClient>>(&meta)) return *c;
  return nullptr;
}

sdk::core::Result<std::shared_ptr<drelmClient>> requireClient(const std::any& meta) {
  if (auto c = clientFromMeta(meta)) return c;
  return sdk::core::fail("the provider is not configured");
}

std::pair<std::any, Diagnostics> providerConfigure(const sdk::core::Context& ctx,
                                                   sdk::schema::ResourceData& d) {
  std::string jwt = d.Get("client_jwt").asString();
  int64_t timeout = d.Get("client_api_timeout").asInt();
  // Only whether a token came and its length: the token itself never reaches a log.
  sdk::core::logf(
      "[DEBUG] providerConfigure: client_jwt=<redacted, set={} len={}> client_api_timeout={}",
      !jwt.empty(), jwt.size(), timeout);
  // The stop context outlives this call and ends when Terraform stops the provider, so the
  // refresher's background task lives exactly as long as the provider.
  sdk::core::Context chosen = sdk::schema::StopContext(ctx).value_or(ctx);
  return newDRELMClient(chosen, d);
}

std::pair<std::any, Diagnostics> newDRELMClient(const sdk::core::Context& ctx,
                                                sdk::schema::ResourceData& d) {
  std::string text = d.Get("client_jwt").asString();
  auto jwt = iam::ParseJWTUnverified(text);
  if (!jwt) return {std::any(), sdk::schema::diag::errorf("invalid JWT: {}", jwt.error().text())};

  auto refresher = newJWTRefresher(ctx, *jwt);
  if (!refresher) {
    return {std::any(),
            sdk::schema::diag::errorf("cannot create JWT refresher: {}", refresher.error().text())};
  }

  auto client = std::make_shared<drelmClient>();
  // A registry of its own, seeded from the default one: later changes to either stay apart.
  client->formats = std::make_shared<const sdk::openapi::Registry>(sdk::openapi::defaultFormats());
  client->c = api::client::NewHTTPClientWithConfig(client->formats.get(), std::nullopt);
  client->jwtRefresher = *refresher;
  client->staticJWT = std::move(text);
  client->APITimeout = d.Get("client_api_timeout").asInt();
  return {std::any(client), {}};
}

}  // namespace drelm
