#include "drelm/client.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "drelm/provider.h"
#include "drelm/refresher_setup.h"
#include "iam/jwt.h"
#include "sdk/core/format.h"
#include "sdk/core/log.h"
#include "sdk/core/memory_budget.h"
#include "sdk/schema/provider.h"

namespace drelm {

using sdk::core::Result;
using sdk::schema::Diagnostics;

namespace {

// The refresher's token as the request goes out: renewed first, within the request's bound,
// when it has expired or is about to.
class FreshBearer : public sdk::openapi::ClientAuthInfoWriter {
 public:
  explicit FreshBearer(std::shared_ptr<iam::JWTRefresher> r) : r_(std::move(r)) {}
  Result<void> AuthenticateRequest(sdk::openapi::ClientRequest& req,
                                   const sdk::openapi::Registry& formats,
                                   const sdk::core::Context& ctx) const override {
    auto jwt = r_->FreshJWT(ctx);
    if (!jwt) return sdk::core::fail(jwt.error());
    // The request's header is the one copy it holds of the token.
    return req.SetHeaderParam("Authorization", "Bearer " + jwt->String());
  }

 private:
  std::shared_ptr<iam::JWTRefresher> r_;
};

std::string unsendable(unsigned char c) {
  switch (c) {
    case '\n':
      return "a line break (LF)";
    case '\r':
      return "a carriage return (CR)";
    case '\0':
      return "a NUL byte";
    case ' ':
      return "a space";
    case '\t':
      return "a tab";
    default:
      return fmt::format("the control character 0x{:02X}", c);
  }
}

// What in the token a request header cannot carry, in words that never quote the token: a
// control character (a tab inside aside), or blanks at either end, which a server strips.
std::optional<std::string> headerProblem(std::string_view token) {
  auto control = [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; };
  auto bad = [&](unsigned char c) { return control(c) || c == ' ' || c == '\t'; };
  size_t end = token.size();
  while (end > 0 && bad(token[end - 1])) --end;
  if (end < token.size()) {
    std::string_view run = token.substr(end);
    if (run == "\n") return "it ends in a line break (LF)";
    if (run == "\r\n") return "it ends in a line break (CR LF)";
    std::string more =
        run.size() > 1 ? fmt::format(" and {} more such characters", run.size() - 1) : "";
    return fmt::format("it ends in {}{}", unsendable(run[0]), more);
  }
  if (!token.empty() && bad(token[0]))
    return fmt::format("it begins with {}", unsendable(token[0]));
  for (size_t i = 0; i < token.size(); ++i) {
    if (control(token[i])) {
      return fmt::format("it holds {} at byte {} of {}", unsendable(token[i]), i + 1, token.size());
    }
  }
  return std::nullopt;
}

// client_api_timeout in seconds. Unknown at configuration (taken from what is not applied yet)
// it takes the default it has when left out, never zero: every request would fail at once.
Result<int64_t> apiTimeoutSetting(const sdk::schema::ResourceData& d) {
  if (d.GetRaw("client_api_timeout").isKnown()) return d.Get("client_api_timeout").asInt();
  auto def = d.GetDefault("client_api_timeout");
  if (!def) {
    return sdk::core::fail(
        sdk::core::Error::wrap("client_api_timeout is not known until apply", def.error()));
  }
  return def->asInt();
}

// The process's memory budget in MiB (kMemoryLimitEnv), for the reads that run together: the
// default unset or empty. Far below a few answers' worth no listing of size reads; far above,
// the count would pass what a size_t holds.
Result<size_t> memoryBudgetSetting() {
  constexpr uint64_t kLeast = 64, kMost = uint64_t{1} << 20;
  const char* env = std::getenv(kMemoryLimitEnv);
  if (env == nullptr || *env == '\0') return sdk::core::kDefaultMemoryBudget;
  const std::string_view text(env);
  uint64_t mib = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), mib);
  if (ec != std::errc() || end != text.data() + text.size() || mib < kLeast || mib > kMost) {
    return sdk::core::fail(fmt::format("{}: want a whole number of MiB from {} to {}, got {}",
                                       kMemoryLimitEnv, kLeast, kMost,
                                       sdk::core::quote(sdk::core::cutText(text, 64))));
  }
  return static_cast<size_t>(mib) << 20;
}

}  // namespace

sdk::openapi::AuthInfo drelmClient::getAuthInfo() const {
  if (jwtRefresher) return std::make_shared<FreshBearer>(jwtRefresher);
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
  int64_t timeout = apiTimeoutSetting(d).value_or(0);
  // Only whether a token came and its length: the token itself never reaches a log.
  sdk::core::logf(
      "[DEBUG] providerConfigure: client_jwt=<redacted, set={} len={}> client_api_timeout={}",
      !jwt.empty(), jwt.size(), timeout);
  // The stop context outlives this call and ends when Terraform stops the provider, so the
  // refresher's background task lives exactly as long as the provider.
  sdk::core::Context chosen = sdk::schema::StopContext(ctx).value_or(ctx);
  auto budget = memoryBudgetSetting();
  if (!budget) return {std::any(), sdk::schema::diag::fromErr(budget.error())};
  sdk::core::MemoryBudget::process().setLimit(*budget);
  auto configured = newDRELMClient(chosen, d);
  // A wait for memory outside a request (the state a read builds) is bounded as one would be.
  if (auto client = clientFromMeta(configured.first)) {
    sdk::core::MemoryBudget::process().setWaitLimit(client->getAPITimeout());
  }
  return configured;
}

std::pair<std::any, Diagnostics> newDRELMClient(const sdk::core::Context& ctx,
                                                sdk::schema::ResourceData& d) {
  // Terraform configures the provider during a plan too, with what is not known yet unknown.
  // Without its token the provider can read nothing, and no other token stands in for it.
  if (!d.GetRaw("client_jwt").isKnown()) {
    return {std::any(),
            sdk::schema::diag::errorf(
                "client_jwt is not known until apply, and the provider needs its token to plan: "
                "give client_jwt a value known at plan, or leave it out and set {}, or apply "
                "what it depends on first (terraform apply -target=...)",
                envName("_API_JWT"))};
  }
  std::string text = d.Get("client_jwt").asString();
  // Refused before anything else looks at it: every request would fail, and each would hold it.
  if (text.size() > iam::kMaxJWTBytes) {
    return {std::any(),
            sdk::schema::diag::errorf(
                "client_jwt cannot be sent as a bearer token: it is {} bytes long, and a request "
                "header carries at most {} (the setting comes from the provider block or {})",
                text.size(), iam::kMaxJWTBytes, envName("_API_JWT"))};
  }
  // Sent exactly as given, never trimmed: refused here, naming the setting, rather than at the
  // first request.
  if (auto problem = headerProblem(text)) {
    return {std::any(), sdk::schema::diag::errorf(
                            "client_jwt cannot be sent as a bearer token: {}, which a request "
                            "header cannot carry; remove it, for a token read from a file with "
                            "trimspace(file(...))",
                            *problem)};
  }
  auto timeout = apiTimeoutSetting(d);
  if (!timeout) return {std::any(), sdk::schema::diag::fromErr(timeout.error())};
  auto jwt = iam::ParseJWTUnverified(text);
  if (!jwt) return {std::any(), sdk::schema::diag::errorf("invalid JWT: {}", jwt.error().text())};

  auto client = std::make_shared<drelmClient>();
  // A registry of its own, seeded from the default one: later changes to either stay apart.
  client->formats = std::make_shared<const sdk::openapi::Registry>(sdk::openapi::defaultFormats());
  client->c = api::client::NewHTTPClientWithConfig(client->formats.get(), std::nullopt);
  // Renewals trust what the API's client trusts, read once for both.
  auto runtime = std::dynamic_pointer_cast<sdk::openapi::Runtime>(client->c.Transport);
  auto refresher = newJWTRefresher(ctx, *jwt, runtime ? runtime->sharedClient() : nullptr);
  if (!refresher) {
    return {std::any(),
            sdk::schema::diag::errorf("cannot create JWT refresher: {}", refresher.error().text())};
  }
  client->jwtRefresher = *refresher;
  client->staticJWT = std::move(text);
  client->APITimeout = *timeout;
  return {std::any(client), {}};
}

}  // namespace drelm
