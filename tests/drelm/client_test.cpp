/*
 * Checks what the provider makes of its settings: which tokens and refresh URLs it refuses and
 * with which text, when it renews a token, how long the refresher lives, and what the finished
 * client sends as header and timeout. Most tests call configure, which builds a typed record, runs
 * the provider's ConfigureContextFunc and takes the client out of the opaque meta value. A local
 * endpoint answers renewals and counts them, so a test can also show that nothing was sent. Log
 * hooks and environment variables are state of the whole process: they have to be in place before
 * configure runs, and these tests cannot run concurrently in one process.
 */
#include "drelm/client.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include "background.h"
#include "drelm/provider.h"
#include "drelm/refresher_setup.h"
#include "endpoint.h"
#include "sdk/core/log.h"
#include "sdk/schema/stop_context.h"
#include "tokens.h"

using namespace std::chrono_literals;
using sdk::core::Context;
using sdk::schema::Value;
using testsupport::Response;
using testsupport::ScopedEnv;

namespace {

// Everything the provider writes during a test: its standard log, the refresher's own lines
// and the diagnostics, so that a test can look for a token in all of them at once.
struct Captured {
  std::mutex mu;  // guards text
  std::string text;
  sdk::core::LogSink oldSink;
  sdk::core::LogOutput oldOutput;

  // Both hooks hold a pointer to this object, so it has to stay at its address until the
  // destructor has taken them out again.
  Captured() {
    // A line reaches the sink without its line break, which is added here; that lets a test match
    // up to "\n" and so pin the end of a line.
    oldSink =
        sdk::core::setLogSink([this](std::string_view line) { add(std::string(line) + "\n"); });
    oldOutput = drelm::refresherLogOutput;
    drelm::refresherLogOutput = [this](std::string_view s) { add(std::string(s)); };
  }
  // Puts back what the constructor found. Captures that overlap must therefore end in reverse
  // order, or an ended one would be installed again.
  ~Captured() {
    sdk::core::setLogSink(oldSink);
    drelm::refresherLogOutput = oldOutput;
  }
  // The refresher keeps running after configure returns, so text can arrive from another thread
  // while the test reads.
  void add(const std::string& s) {
    std::lock_guard l(mu);
    text += s;
  }
  // Hands out a copy taken under the lock, so a search works on a snapshot. Positions from two
  // calls must not be combined, as text may have been added between them.
  std::string all() {
    std::lock_guard l(mu);
    return text;
  }
};

// A refresh endpoint that JWT_REFRESH_URL points at.
struct RefreshEndpoint : testsupport::Endpoint {
  // Refuses every renewal until told otherwise, so a test that expects one has to call set before
  // it configures.
  RefreshEndpoint() { set(Response{401, ""}); }
  // The base class is built first, so the server can already give its address here; this member is
  // also destroyed before the server is.
  ScopedEnv url{"JWT_REFRESH_URL", server.url("/v1/oauth/jwt/refresh").c_str()};
};

sdk::schema::ResourceData configRecord(const std::string& jwt, int64_t timeout) {
  // The record shares ownership of the schema, so it stays usable after this function returns.
  auto schema = std::make_shared<const sdk::schema::SchemaMap>(drelm::Provider()->Schema);
  return sdk::schema::ResourceData(
      schema, Value::object(sdk::schema::coreTypeOf(*schema),
                            {{"client_jwt", Value(jwt)}, {"client_api_timeout", Value(timeout)}}));
}

struct Configured {
  std::shared_ptr<drelm::drelmClient> client;
  sdk::schema::Diagnostics diags;
  // Empty when there are no diagnostics, so that a comparison fails with a readable message
  // instead of reading the front of an empty list.
  std::string summary() const { return diags.empty() ? "" : diags.front().summary; }
};

// A refused configuration comes back as a null client with its diagnostics, so callers check the
// client before they use it.
Configured configure(const Context& ctx, const std::string& jwt, int64_t timeout = 120) {
  auto d = configRecord(jwt, timeout);
  auto [meta, diags] = drelm::Provider()->ConfigureContextFunc(ctx, d);
  return {drelm::clientFromMeta(meta), diags};
}

// The header the client's authentication writes into a request.
std::string authorization(const drelm::drelmClient& c) {
  // Writing the header can itself renew the token, as the short-lived token test shows, so a call
  // here may add to the endpoint's request count.
  sdk::openapi::ClientRequest req;
  EXPECT_TRUE(c.getAuthInfo()->AuthenticateRequest(req, sdk::openapi::defaultFormats(),
                                                   Context::background()));
  for (auto& [k, v] : req.headers()) {
    if (k == "Authorization") return v;
  }
  // No header gives an empty string, which fails the callers' comparison with "Bearer ...".
  return "";
}

TEST(ProviderConfigure, RedactedDebugLine) {
  Captured out;
  // Ten characters, to match len=10 below. It is no JWT, so the client is null, yet the debug line
  // is still written.
  std::string tenChars = "abcdefghij";
  auto got = configure(Context::background(), tenChars);
  EXPECT_EQ(got.client, nullptr);
  EXPECT_NE(out.all().find("[DEBUG] providerConfigure: client_jwt=<redacted, set=true len=10> "
                           "client_api_timeout=120\n"),
            std::string::npos)
      << out.all();
  // A negative timeout is logged as given, not replaced by the default.
  configure(Context::background(), "", -5);
  EXPECT_NE(out.all().find("client_jwt=<redacted, set=false len=0> client_api_timeout=-5\n"),
            std::string::npos);
}

TEST(ProviderConfigure, ConfigurationFailures) {
  RefreshEndpoint ep;
  // Well formed but without an expiry: it passes the parsing that stops the other two cases and
  // fails when the refresher asks for its expiry date.
  std::string noExp = testsupport::makeToken(R"({"sub":"secret-subject"})");
  struct Case {
    std::string name, jwt, summary;
  } cases[] = {
      {"empty", "",
       "invalid JWT: failed to parse JWT (unverified): token is malformed: token contains an "
       "invalid number of segments"},
      {"two segments", "aaaa.bbbb",
       "invalid JWT: failed to parse JWT (unverified): token is malformed: token contains an "
       "invalid number of segments"},
      {"no exp", noExp,
       "cannot create JWT refresher: failed to get expiry date of current JWT: invalid JWT: "
       "invalid exp claim"},
  };
  for (auto& c : cases) {
    Captured out;
    auto got = configure(Context::background(), c.jwt);
    EXPECT_EQ(got.client, nullptr) << c.name;
    // Has to be an ASSERT, because the lines below index the first diagnostic.
    ASSERT_EQ(got.diags.size(), 1u) << c.name;
    EXPECT_EQ(got.diags[0].severity, sdk::schema::Severity::Error);
    EXPECT_EQ(got.summary(), c.summary) << c.name;
    EXPECT_EQ(got.diags[0].detail, "") << c.name;
    // Searching for an empty string succeeds at position 0 of whatever text, so the check would
    // fail for the case without a token.
    if (!c.jwt.empty()) {
      EXPECT_EQ(out.all().find(c.jwt), std::string::npos) << c.name;
    }
  }
  // The endpoint was reachable throughout, so a count of zero shows that these settings are
  // refused before a renewal is tried.
  EXPECT_EQ(ep.server.requestCount(), 0u);
}

// The record Terraform configures the provider with during a plan, the named setting unknown.
sdk::schema::ResourceData recordWithUnknown(const std::string& key, const std::string& jwt) {
  auto schema = std::make_shared<const sdk::schema::SchemaMap>(drelm::Provider()->Schema);
  auto t = sdk::schema::coreTypeOf(*schema);
  // The timeout starts as a typed null, which stands for a setting left out.
  sdk::schema::ValueMap attrs = {
      {"client_jwt", Value(jwt)},
      {"client_api_timeout", Value::null(t.attributes().at("client_api_timeout"))}};
  // Replaces the entry built above: with key "client_jwt" the jwt argument is dropped, and the
  // record holds an unknown token and a null timeout.
  attrs[key] = Value::unknown(t.attributes().at(key));
  return sdk::schema::ResourceData(schema, Value::object(t, attrs));
}

TEST(ProviderConfigure, SettingsUnknownAtPlan) {
  RefreshEndpoint ep;
  Captured out;
  const std::string env = "TF_PROVIDER_TRY-OSTWYN-CLOUD_API_TIMEOUT";
  auto d = recordWithUnknown("client_jwt", "");
  auto [meta, diags] = drelm::Provider()->ConfigureContextFunc(Context::background(), d);
  EXPECT_EQ(drelm::clientFromMeta(meta), nullptr);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].summary,
            "client_jwt is not known until apply, and the provider needs its token to plan: give "
            "client_jwt a value known at plan, or leave it out and set "
            "TF_PROVIDER_TRY-OSTWYN-CLOUD_API_JWT, or apply what it depends on first (terraform "
            "apply -target=...)");
  EXPECT_EQ(diags[0].detail, "");

  // An unknown timeout is the default, from the variable when it is set, never zero.
  struct Case {
    const char* variable;
    // Not read in the row that fails, because the loop moves on after checking the diagnostic.
    int64_t want;
    std::string summary, detail;
  } cases[] = {
      {nullptr, 120, "", ""},
      {"45", 45, "", ""},
      {"2.5", 0, "client_api_timeout is not known until apply: Invalid integer value",
       "default of \"client_api_timeout\" must be a whole number, got 2.5."},
  };
  for (const auto& c : cases) {
    // Set anew in each round and before configure, which takes the default from it: unset gives
    // 120, "45" gives 45.
    ScopedEnv timeout(env.c_str(), c.variable);
    std::string token = testsupport::tokenExpiringIn(48h);
    auto rec = recordWithUnknown("client_api_timeout", token);
    auto [m, ds] = drelm::Provider()->ConfigureContextFunc(Context::background(), rec);
    auto client = drelm::clientFromMeta(m);
    if (!c.summary.empty()) {
      EXPECT_EQ(client, nullptr);
      ASSERT_EQ(ds.size(), 1u);
      EXPECT_EQ(ds[0].summary, c.summary);
      EXPECT_EQ(ds[0].detail, c.detail);
      continue;
    }
    ASSERT_NE(client, nullptr) << (ds.empty() ? "" : ds[0].summary);
    EXPECT_EQ(client->APITimeout, c.want);
    EXPECT_EQ(client->getAPITimeout(), std::chrono::seconds(c.want));
  }
  EXPECT_EQ(ep.server.requestCount(), 0u);
}

// A token a request header cannot carry is refused at configuration, saying what it holds and
// never the token; it is not trimmed.
TEST(ProviderConfigure, TokenAHeaderCannotCarry) {
  RefreshEndpoint ep;
  std::string token = testsupport::tokenExpiringIn(48h);
  // One character is inserted, so the refused token is one byte longer than the original.
  // Positions count from 1: five bytes stay in front, which puts the inserted one at byte 6.
  std::string n = std::to_string(token.size() + 1);
  struct Case {
    std::string jwt, holds;
  } cases[] = {
      {token + "\n", "it ends in a line break (LF)"},
      {token + "\r\n", "it ends in a line break (CR LF)"},
      {token + "\n\n", "it ends in a line break (LF) and 1 more such characters"},
      {token + " ", "it ends in a space"},
      {token + "\t", "it ends in a tab"},
      {"\n" + token, "it begins with a line break (LF)"},
      {" " + token, "it begins with a space"},
      {token.substr(0, 5) + "\n" + token.substr(5), "it holds a line break (LF) at byte 6 of " + n},
      {token.substr(0, 5) + '\0' + token.substr(5), "it holds a NUL byte at byte 6 of " + n},
      {token.substr(0, 5) + "\x7f" + token.substr(5),
       "it holds the control character 0x7F at byte 6 of " + n},
      {token.substr(0, 5) + "\r" + token.substr(5),
       "it holds a carriage return (CR) at byte 6 of " + n},
  };
  for (const auto& c : cases) {
    Captured out;
    auto got = configure(Context::background(), c.jwt);
    EXPECT_EQ(got.client, nullptr);
    EXPECT_EQ(got.summary(), "client_jwt cannot be sent as a bearer token: " + c.holds +
                                 ", which a request header cannot carry; remove it, for a token "
                                 "read from a file with trimspace(file(...))");
    // Looks for the last 12 characters, not the whole token: some cases split the token after five
    // bytes, so the whole would be absent even from a text that leaks the rest.
    EXPECT_EQ(out.all().find(token.substr(token.size() - 12)), std::string::npos);
    EXPECT_EQ(got.summary().find(token.substr(token.size() - 12)), std::string::npos);
  }
  // A tab inside is a character a header carries.
  auto tabbed = configure(Context::background(), token.substr(0, 5) + "\t" + token.substr(5));
  // rfind with position 0 tests for a prefix. The tab gets past the header check and the token is
  // then refused by the JWT parser, hence the different text.
  EXPECT_EQ(tabbed.summary().rfind("invalid JWT: ", 0), 0u) << tabbed.summary();
  EXPECT_EQ(ep.server.requestCount(), 0u);
}

// Renewed at configuration into a token that lives shorter than the refresh interval, the token
// is renewed again before the request that would carry it expired. The first answer is made as
// it is sent, so that a slow configuration still gets a token of a few seconds.
TEST(ProviderConfigure, ShortLivedTokenIsRenewedBeforeARequest) {
  RefreshEndpoint ep;
  std::mutex mu;  // guards first
  std::string first;
  const std::string second = testsupport::tokenExpiringIn(1h, "second");
  // Runs on the server's side while the test reads first, hence the mutex. The first request
  // creates the 4 s token, and later ones get the one-hour token.
  ep.set([&] {
    std::lock_guard l(mu);
    if (!first.empty()) return Response{200, second};
    first = testsupport::tokenExpiringIn(4s, "first");
    return Response{200, first};
  });
  // One hour left is little enough for a renewal during configuration, as the count of 1 below
  // shows; the 48 hours used in other tests are not.
  std::string configured = testsupport::tokenExpiringIn(1h, "configured");
  auto got = configure(Context::background(), configured);
  ASSERT_NE(got.client, nullptr) << got.summary();
  ASSERT_EQ(ep.server.requestCount(), 1u);
  std::string firstToken;
  {
    std::lock_guard l(mu);
    firstToken = first;
  }
  // Once it has expired it is due, however long the configuration took to receive it.
  auto exp = iam::ParseJWTUnverified(firstToken);
  ASSERT_TRUE(exp);
  auto dueAt = *exp->Expiry();
  // Waits in real time, at most about four seconds, as the expiry lies in the token itself.
  while (std::chrono::system_clock::now() < dueAt)
    Context::background().sleepFor(std::chrono::milliseconds(100));
  // Building the header is what triggers the second renewal; the count was still 1 after
  // configuration.
  EXPECT_EQ(authorization(*got.client), "Bearer " + second);
  ASSERT_EQ(ep.server.requestCount(), 2u);
  // The renewal is authorized with the token it replaces, here the already expired first one, and
  // not with the configured one.
  EXPECT_EQ(ep.server.last().header("Authorization"), "Bearer " + firstToken);
  // The second token is still valid, so asking again reuses it and the count stays at 2.
  EXPECT_EQ(authorization(*got.client), "Bearer " + second);
  EXPECT_EQ(ep.server.requestCount(), 2u);
}

TEST(ProviderConfigure, BadRefreshURL) {
  // Refused at configure: none of these would reach the endpoint at a renewal.
  struct Case {
    const char* url;
    const char* cause;
    // Set where the URL carries a user name and password: both must be masked in the address the
    // message names and in the parser's cause, which repeats it.
    const char* shown = nullptr;  // the URL as the text shows it, when not as given
  } cases[] = {
      {"relative/refresh", R"(parse "relative/refresh": invalid URI for request)"},
      {"https://alice:S3cretPW@[::1/x", R"(parse "https://********@[::1/x": missing ']' in host)",
       "https://********@[::1/x"},
      {"http://[::1", R"(parse "http://[::1": missing ']' in host)"},
      {"http://[::1]x/", R"(parse "http://[::1]x/": invalid port "x" after host)"},
      {"https://[::g]/v1/oauth/jwt/refresh",
       R"(parse "https://[::g]/v1/oauth/jwt/refresh": invalid IPv6 host "[::g]")"},
  };
  for (const auto& c : cases) {
    // Replaces the variable directly, without an endpoint, since configuration has to fail while
    // it parses the URL.
    ScopedEnv url("JWT_REFRESH_URL", c.url);
    auto got = configure(Context::background(), testsupport::tokenExpiringIn(48h));
    EXPECT_EQ(got.client, nullptr) << c.url;
    EXPECT_EQ(got.summary(),
              fmt::format("cannot create JWT refresher: failed to parse JWT refresh URL {}: {}",
                          c.shown != nullptr ? c.shown : c.url, c.cause));
  }
}

TEST(ProviderConfigure, EmptyRefreshURLUsesTheBuiltInOne) {
  ScopedEnv url("JWT_REFRESH_URL", "");
  // With 48 hours left the token needs no renewal at configuration, so the built-in address is
  // compared but not contacted by it.
  auto got = configure(Context::background(), testsupport::tokenExpiringIn(48h));
  ASSERT_NE(got.client, nullptr) << got.summary();
  ASSERT_NE(got.client->jwtRefresher, nullptr);
  EXPECT_EQ(got.client->jwtRefresher->provider->url.text, drelm::defaultJWTRefreshURL);
  EXPECT_EQ(std::string_view(drelm::defaultJWTRefreshURL).substr(0, 8), "https://");
  EXPECT_TRUE(std::string_view(drelm::defaultJWTRefreshURL).ends_with("/v1/oauth/jwt/refresh"));
}

TEST(ProviderConfigure, LongLivedTokenIsSentAsConfigured) {
  RefreshEndpoint ep;
  Captured out;
  ScopedEnv debug("TF_LOG", "debug");
  // Emptied so that a value from the developer's environment cannot set a different level than
  // TF_LOG does here.
  ScopedEnv noProvider("TF_LOG_PROVIDER", "");
  std::string token = testsupport::tokenExpiringIn(48h);
  auto got = configure(Context::background(), token, 30);
  ASSERT_NE(got.client, nullptr) << got.summary();
  EXPECT_TRUE(got.diags.empty());
  EXPECT_EQ(ep.server.requestCount(), 0u);
  EXPECT_EQ(authorization(*got.client), "Bearer " + token);
  EXPECT_EQ(got.client->staticJWT, token);
  EXPECT_EQ(got.client->APITimeout, 30);
  EXPECT_EQ(got.client->getAPITimeout(), 30s);
  // Read back from the token, so that the expected time is exactly the one it carries and not a
  // second reading of the clock.
  auto exp = iam::ParseJWTUnverified(token)->Expiry();
  EXPECT_NE(
      out.all().find("[DEBUG] JWT expires at " + iam::formatLocalTime(*exp) + " - nothing to do\n"),
      std::string::npos)
      << out.all();
  EXPECT_EQ(out.all().find(token), std::string::npos);
}

TEST(ProviderConfigure, ExpiredTokenIsRenewedAtOnce) {
  RefreshEndpoint ep;
  Captured out;
  ScopedEnv trace("TF_LOG_PROVIDER", "trace");
  std::string fresh = testsupport::tokenExpiringIn(48h, "fresh");
  ep.set({200, fresh});
  std::string expired = testsupport::tokenExpiringIn(-1h);
  auto got = configure(Context::background(), expired);
  ASSERT_NE(got.client, nullptr) << got.summary();
  ASSERT_EQ(ep.server.requestCount(), 1u);
  // An expired token still authorizes its own renewal, and one request is enough when the endpoint
  // accepts it.
  EXPECT_EQ(ep.server.requests()[0].header("Authorization"), "Bearer " + expired);
  EXPECT_EQ(authorization(*got.client), "Bearer " + fresh);
  // The field keeps the configured token after a renewal; the header above shows the fresh one, so
  // the two must not be confused.
  EXPECT_EQ(got.client->staticJWT, expired);
  EXPECT_NE(out.all().find("- trying to refresh\n"), std::string::npos);
  // Neither token may reach the log, even at trace level.
  for (const auto& t : {expired, fresh}) EXPECT_EQ(out.all().find(t), std::string::npos);
}

TEST(ProviderConfigure, RefusedRenewalAfterTheRetryPeriod) {
  RefreshEndpoint ep;
  ep.set({401, ""});
  auto clock = std::make_shared<sdk::core::FakeClock>();
  auto ctx = Context::withCancel(Context::withClock(Context::background(), clock));
  // configure blocks during its pauses, which end when the fake clock moves, so it needs a thread
  // of its own while this one drives the clock.
  auto fut = std::async(std::launch::async,
                        [&] { return configure(ctx.ctx, testsupport::tokenExpiringIn(-1h)); });
  // Each refusal is followed by a 1 s pause until the 60 s retry period is over.
  auto start = clock->now();
  auto ready = [&] { return fut.wait_for(0s) == std::future_status::ready; };
  while (!ready()) {
    // The short real-time wait lets the loop check again whether configure has finished, since
    // after its last pause no sleeper appears.
    if (!clock->waitForSleepers(1, 20ms)) continue;
    // Counted before the clock moves; afterwards the woken try might already be included, and the
    // wait below would expect one request too many.
    size_t n = ep.server.requestCount();
    clock->advance(1s);
    // The woken pause leads to the next try, or to the end: never advance past a sleeper twice.
    while (!ep.server.waitForRequests(n + 1, 10ms) && !ready()) {
    }
  }
  auto got = fut.get();
  EXPECT_EQ(got.client, nullptr);
  EXPECT_EQ(got.summary(), "cannot create JWT refresher: failed to refresh JWT, got status 401");
  // Tries run at 0 s, 1 s and so on up to 59 s, which makes 60 requests; the pause after the last
  // one ends at 60 s, where the retry period is over.
  EXPECT_EQ(clock->now() - start, 60s);
  EXPECT_EQ(ep.server.requestCount(), 60u);
  ctx.cancel();
}

TEST(ProviderConfigure, RefresherLivesAsLongAsTheStopContext) {
  RefreshEndpoint ep;
  auto stop = Context::withCancel(Context::background());
  // The call's context carries the stop context as a value, so the two can be ended separately.
  auto call = Context::withCancel(sdk::schema::withStopContext(Context::background(), stop.ctx));
  auto got = configure(call.ctx, testsupport::tokenExpiringIn(48h));
  ASSERT_NE(got.client, nullptr) << got.summary();
  auto refresher = got.client->jwtRefresher;
  testsupport::Background stopped([&] { refresher->waitStopped(); }, [&] { stop.cancel(); });
  // The configure call ends; the refresher keeps running.
  call.cancel();
  // 100 ms is enough to notice a refresher tied to the call, and it is the time a passing run
  // spends here.
  EXPECT_FALSE(stopped.endsWithin(100ms));
  stop.cancel();
  // The long bound limits a hang; a refresher that stops promptly ends the wait early.
  EXPECT_TRUE(stopped.endsWithin(30s));
}

TEST(ProviderConfigure, WithoutAStopContextTheCallContextBoundsTheRefresher) {
  RefreshEndpoint ep;
  auto call = Context::withCancel(Context::background());
  auto got = configure(call.ctx, testsupport::tokenExpiringIn(48h));
  ASSERT_NE(got.client, nullptr) << got.summary();
  auto refresher = got.client->jwtRefresher;
  call.cancel();
  // The context is already cancelled, so there is nothing left for the second function to stop.
  testsupport::Background stopped([&] { refresher->waitStopped(); }, [] {});
  EXPECT_TRUE(stopped.endsWithin(30s));
}

TEST(DRELMClient, StaticTokenWithoutRefresher) {
  drelm::drelmClient c;
  // Not a JWT: without a refresher the text goes into the header unparsed.
  c.staticJWT = "exactly as configured";
  c.APITimeout = 0;
  EXPECT_EQ(authorization(c), "Bearer exactly as configured");
  EXPECT_EQ(c.getAPITimeout(), 0s);
  // An empty meta value and one of another type both give null instead of throwing.
  EXPECT_EQ(drelm::clientFromMeta(std::any()), nullptr);
  EXPECT_EQ(drelm::clientFromMeta(std::any(42)), nullptr);
}

// client_api_timeout in seconds as a duration of nanoseconds, which hold about 292 years: a
// longer one saturates to no deadline at all instead of wrapping round to one long past; zero
// and negative ones stay as they are (every request then fails at once).
TEST(DRELMClient, APITimeoutSaturates) {
  using sdk::core::Duration;
  struct Case {
    // A signed 64-bit count of nanoseconds ends at about 9223372036.85 s. So 9223372036 still
    // converts exactly, one second more becomes the maximum, and the negative side mirrors this.
    int64_t seconds;
    Duration want;
  } cases[] = {
      {120, 120s},
      {0, 0s},
      {-5, -5s},
      {9223372036, 9223372036s},
      {9223372037, Duration::max()},
      {INT64_MAX, Duration::max()},
      {-9223372036, -9223372036s},
      {-9223372037, Duration::min()},
      {INT64_MIN, Duration::min()},
  };
  for (const auto& c : cases) {
    drelm::drelmClient client;
    client.APITimeout = c.seconds;
    EXPECT_EQ(client.getAPITimeout(), c.want) << c.seconds;
  }
  // The bound a call then carries: none from 292 years on, one long past for the most negative.
  for (int64_t far : {int64_t{9223372036}, INT64_MAX}) {
    drelm::drelmClient forever;
    forever.APITimeout = far;
    // Covers both the largest timeout that still converts exactly and a saturated one: each has to
    // leave the call without a deadline.
    auto call = Context::withTimeout(Context::background(), forever.getAPITimeout()).ctx;
    EXPECT_FALSE(call.done()) << far;
    EXPECT_FALSE(call.deadline()) << far;
  }
  drelm::drelmClient never;
  never.APITimeout = INT64_MIN;
  // Done as soon as it is created, with no timer to wait for.
  EXPECT_TRUE(Context::withTimeout(Context::background(), never.getAPITimeout()).ctx.done());
}

TEST(DRELMClient, APIClientUsesItsOwnRegistryAndDefaults) {
  RefreshEndpoint ep;
  auto got = configure(Context::background(), testsupport::tokenExpiringIn(48h));
  ASSERT_NE(got.client, nullptr);
  // Compares addresses: the client must own its registry, so that a change to it does not reach
  // the shared default.
  EXPECT_NE(got.client->formats.get(), &sdk::openapi::defaultFormats());
  // Gives null when the transport is of another type, which the ASSERT catches before the pointer
  // is used.
  auto* rt = dynamic_cast<sdk::openapi::Runtime*>(got.client->c.Transport.get());
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->host(), drelm::api::client::DefaultHost);
  EXPECT_EQ(rt->basePath(), "/api/1");
  EXPECT_EQ(rt->schemes(), std::vector<std::string>{"https"});
  EXPECT_NE(got.client->c.Customers, nullptr);
}

}  // namespace
