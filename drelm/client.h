#pragma once
// The provider's client object: what the configure hook hands, as meta, to every resource and
// data-source function. Written once when built, only read afterwards.
#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "iam/jwt_refresher.h"
#include "sdk/core/context.h"
#include "sdk/core/result.h"
#include "sdk/openapi/runtime.h"
#include "sdk/schema/diag.h"
#include "sdk/schema/resource_data.h"
#include "swagger/generated/client/cloud_api.h"

namespace drelm {

struct drelmClient {
  // The API client's service clients point at this registry, so it lives as long as they do.
  std::shared_ptr<const sdk::openapi::Registry> formats;

  api::client::CloudAPI c;
  std::shared_ptr<iam::JWTRefresher> jwtRefresher;  // null when no refresh URL is configured
  std::string staticJWT;
  int64_t APITimeout = 0;  // seconds

  // Take anew before every request: the bearer writer for the current token, which renews it
  // first, within the request's bound, when it has expired or is about to.
  sdk::openapi::AuthInfo getAuthInfo() const;
  sdk::core::Duration getAPITimeout() const;
};

// The meta of resource and data-source functions, or null when the provider is unconfigured.
std::shared_ptr<drelmClient> clientFromMeta(const std::any& meta);
// The client object that the framework hands every callback as its meta; an error when the
// provider is unconfigured.
sdk::core::Result<std::shared_ptr<drelmClient>> requireClient(const std::any& meta);

// The configure hook: (meta holding a std::shared_ptr<drelmClient>, diagnostics).
std::pair<std::any, sdk::schema::Diagnostics> providerConfigure(const sdk::core::Context& ctx,
                                                                sdk::schema::ResourceData& d);
std::pair<std::any, sdk::schema::Diagnostics> newDRELMClient(const sdk::core::Context& ctx,
                                                             sdk::schema::ResourceData& d);

}  // namespace drelm
