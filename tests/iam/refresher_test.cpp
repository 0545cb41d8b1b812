#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "background.h"
#include "endpoint.h"
#include "iam/jwt_refresher.h"
#include "sdk/openapi/redact.h"
#include "sdk/openapi/runtime.h"
#include "tokens.h"

using namespace std::chrono_literals;
using sdk::core::Context;
using sdk::core::FakeClock;
using testsupport::Background;
using testsupport::Endpoint;
using testsupport::OnExit;
using testsupport::Response;
using testsupport::ScopedEnv;

namespace {

constexpr const char* kPath = "/v1/oauth/jwt/refresh";

std::shared_ptr<iam::JWTProvider> providerFor(Endpoint& ep, std::string_view path = kPath) {
  auto u = sdk::openapi::parseRequestURI(ep.server.url(path));
  EXPECT_TRUE(u);
  return iam::NewJWTProvider(*u);
}

iam::JWT parse(const std::string& text) {
  auto t = iam::ParseJWTUnverified(text);
  EXPECT_TRUE(t) << text;
  return t ? *t : iam::JWT();
}

struct MemoryStore : iam::JWTStore {
  explicit MemoryStore(iam::JWT j) : jwt(std::move(j)) {}
  sdk::core::Result<std::shared_ptr<const iam::JWT>> LoadJWT() override {
    if (!loadError.empty()) return sdk::core::fail(loadError);
    return std::make_shared<const iam::JWT>(jwt);
  }
  sdk::core::Result<void> StoreJWT(const iam::JWT& j) override {
    {
      std::lock_guard l(mu);
      stored.push_back(j.String());
    }
    storedMore.notify_all();
    return {};
  }
  std::vector<std::string> storedTokens() {
    std::lock_guard l(mu);
    return stored;
  }
  // Waits until n tokens are stored: a renewal stores its token last, once its answer is in and
  // the refresher holds the token. The bound only ends a hang.
  bool waitForStored(size_t n) {
    std::unique_lock l(mu);
    return storedMore.wait_for(l, 30s, [&] { return stored.size() >= n; });
  }
  iam::JWT jwt;
  std::string loadError;
  std::mutex mu;  // guards stored
  std::condition_variable storedMore;
  std::vector<std::string> stored;
};

// Fake time for both the waits (the context's clock) and the wall clock that expiries meet.
struct FakeTime {
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  sdk::core::TimePoint start = clock->now();
  std::chrono::system_clock::time_point wall0 =
      std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  Context::WithCancel root = Context::withCancel(Context::withClock(Context::background(), clock));
  ~FakeTime() { root.cancel(); }

  // Ends the refresher's background task on every way out of the test, before this fake time
  // (its wall clock) and the endpoint go.
  OnExit stopOnExit(const std::shared_ptr<iam::JWTRefresher>& r) {
    return OnExit([this, r] {
      root.cancel();
      r->waitStopped();
    });
  }

  std::chrono::system_clock::time_point wallNow() const {
    return wall0 +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(clock->now() - start);
  }
  iam::RefresherOption option() {
    return [this](iam::JWTRefresher& r) { r.wallClock = [this] { return wallNow(); }; };
  }
  sdk::core::Duration elapsed() const { return clock->now() - start; }
  // A token expiring `in` after the fake now.
  std::string token(std::chrono::seconds in, std::string_view sub = "user") const {
    auto exp = std::chrono::duration_cast<std::chrono::seconds>((wallNow() + in).time_since_epoch())
                   .count();
    return testsupport::makeToken(fmt::format(R"({{"sub":"{}","exp":{}}})", sub, exp));
  }
};

// The answer limit is lowered for the table, so that an answer past it is a few kB; a provider
// left as it is holds answers to the real limit, and a token no header carries is refused
// first.
TEST(RefreshJWT, Answers) {
  Endpoint ep;
  const size_t limit = (size_t{1} << 12) + 5;
  std::string fresh = testsupport::makeToken(R"({"exp":2000000000})");
  std::string longest = fresh + std::string(iam::kMaxJWTBytes - fresh.size(), 's');
  struct Case {
    std::string name;
    Response answer;
    std::string err;  // empty: the answer is the token
    size_t limit;
    std::string token;  // the token of a success; empty: fresh
  } cases[] = {
      {"200 with a token", {200, fresh}, "", limit, ""},
      {"401", {401, "denied"}, "failed to refresh JWT, got status 401", limit, ""},
      {"500", {500, ""}, "failed to refresh JWT, got status 500", limit, ""},
      {"302 is not followed", {302, ""}, "failed to refresh JWT, got status 302", limit, ""},
      {"200 empty",
       {200, ""},
       "failed to parse JWT (unverified): token is malformed: token contains an invalid number of "
       "segments",
       limit,
       ""},
      {"200 past the answer limit",
       {200, std::string(limit + 1, 'e')},
       "failed to read body of JWT refresh response: the answer is larger than 4101 bytes once "
       "inflated",
       limit,
       ""},
      {"200 with the longest token sent",
       {200, longest},
       "",
       sdk::openapi::kMaxAnswerBytes,
       longest},
      {"200 with a token one byte longer",
       {200, longest + "s"},
       fmt::format("the JWT refresh endpoint \"{}\" handed out a token of more than 16384 bytes, "
                   "which a request header cannot carry",
                   ep.server.url(kPath)),
       sdk::openapi::kMaxAnswerBytes,
       ""},
  };
  std::string current = testsupport::makeToken(R"({"exp":1})");
  auto provider = providerFor(ep);
  EXPECT_EQ(provider->maxAnswer, sdk::openapi::kMaxAnswerBytes);
  for (auto& c : cases) {
    provider->maxAnswer = c.limit;
    ep.set([&] { return c.answer; });
    size_t before = ep.server.requestCount();
    auto got = provider->RefreshJWT(Context::background(), parse(current));
    if (c.err.empty()) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().text();
      EXPECT_EQ(got->String(), c.token.empty() ? fresh : c.token);
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().text(), c.err) << c.name;
      EXPECT_EQ(sdk::core::errorAs<iam::JWTTooLong>(got.error()) != nullptr,
                c.err.find("handed out") != std::string::npos)
          << c.name;
    }
    ASSERT_EQ(ep.server.requestCount(), before + 1) << c.name;
    auto req = ep.server.requests().back();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.target, kPath);
    EXPECT_EQ(req.header("Authorization"), "Bearer " + current);
  }
}

TEST(RefreshJWT, BodyIsTakenUntrimmed) {
  Endpoint ep;
  std::string fresh = testsupport::makeToken(R"({"exp":2000000000})");
  ep.set([&] { return Response{200, fresh + "\n"}; });
  auto got = providerFor(ep)->RefreshJWT(Context::background(), parse(fresh));
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->String(), fresh + "\n");
  // Such a token cannot be sent: its line break would end the header.
  size_t before = ep.server.requestCount();
  auto again = providerFor(ep)->RefreshJWT(Context::background(), *got);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), fmt::format("failed to get JWT refresh response: Get \"{}\": "
                                              "net/http: invalid header field value for "
                                              "\"Authorization\"",
                                              ep.server.url(kPath)));
  EXPECT_EQ(ep.server.requestCount(), before);
}

TEST(RefreshJWT, NoResponse) {
  Endpoint ep;
  ep.set([] { return Response{.hang = true}; });
  auto current = parse(testsupport::makeToken(R"({"exp":1})"));
  std::string prefix =
      fmt::format("failed to get JWT refresh response: Get \"{}\": ", ep.server.url(kPath));

  auto cancelled = Context::withCancel(Context::background());
  cancelled.cancel();
  auto r = providerFor(ep)->RefreshJWT(cancelled.ctx, current);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), prefix + "context canceled");
  EXPECT_EQ(ep.server.requestCount(), 0u);

  // The deadline ends a request the endpoint never answers (the bound only tells that from a
  // hang). On a loaded machine the request may not even have reached the server by then.
  auto t0 = std::chrono::steady_clock::now();
  auto bounded = Context::withTimeout(Context::background(), 300ms);
  r = providerFor(ep)->RefreshJWT(bounded.ctx, current);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), prefix + "context deadline exceeded");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);

  // Cancellation mid-request ends it. Its own token tells its request from the one above.
  auto inFlight = parse(testsupport::makeToken(R"({"exp":2})"));
  auto live = Context::withCancel(Context::background());
  Background call([&] { return providerFor(ep)->RefreshJWT(live.ctx, inFlight); },
                  [&] { live.cancel(); });
  ASSERT_TRUE(ep.server.waitForRequest([&](const openapi_test::Recorded& req) {
    return req.header("Authorization") == "Bearer " + inFlight.String();
  }));
  live.cancel();
  ASSERT_TRUE(call.endsWithin(30s));
  EXPECT_EQ(call.get().error().text(), prefix + "context canceled");
}

TEST(RefreshJWT, RefusedBeforeSending) {
  Endpoint ep;
  auto current = parse(testsupport::makeToken(R"({"exp":1})"));
  struct Case {
    std::string url, err;
  } cases[] = {
      {"ftp://h/x",
       R"(failed to get JWT refresh response: Get "ftp://h/x": unsupported protocol scheme "ftp")"},
      {"/v1/oauth/jwt/refresh",
       R"(failed to get JWT refresh response: Get "/v1/oauth/jwt/refresh": unsupported protocol scheme "")"},
      {"https:///p",
       R"(failed to get JWT refresh response: Get "https:///p": http: no Host in request URL)"},
      {"ftp://alice:S3cret PW@h/x",
       R"(failed to get JWT refresh response: Get "ftp://********@h/x": unsupported protocol scheme "ftp")"},
  };
  for (auto& c : cases) {
    auto u = sdk::openapi::parseRequestURI(c.url);
    ASSERT_TRUE(u) << c.url;
    auto r = iam::NewJWTProvider(*u)->RefreshJWT(Context::background(), current);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.err);
  }
}

TEST(RefreshJWT, VerifiesThePeer) {
  Endpoint ep;
  ep.set([] { return Response{200, testsupport::makeToken("{}")}; });
  // A CA that signed nothing the endpoint shows.
  openapi_test::TestServer elsewhere;
  ScopedEnv distrust("SSL_CERT_FILE", elsewhere.caFile());
  auto r = providerFor(ep)->RefreshJWT(Context::background(), parse(testsupport::makeToken("{}")));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text().rfind("failed to get JWT refresh response: Get ", 0), 0u)
      << r.error().text();
  EXPECT_EQ(ep.server.requestCount(), 0u);
}

TEST(NewJWTRefresher, RefusesBadParameters) {
  Endpoint ep;
  FakeTime ft;
  auto longLived = parse(ft.token(48h));
  auto set = [](auto member, sdk::core::Duration d) {
    return iam::RefresherOption([member, d](iam::JWTRefresher& r) { r.*member = d; });
  };
  using R = iam::JWTRefresher;
  struct Case {
    std::string name;
    sdk::core::Duration interval;
    std::vector<iam::RefresherOption> opts;
    std::string err;  // empty: accepted
  } cases[] = {
      {"interval below timeout",
       5s,
       {},
       "invalid parameters: refresh interval 5s < request timeout 10s"},
      {"retry below timeout",
       12h,
       {set(&R::retryPeriod, 9s)},
       "invalid parameters: retry period 9s < request timeout 10s"},
      {"long timeout",
       12h,
       {set(&R::requestTimeout, 13h)},
       "invalid parameters: refresh interval 12h0m0s < request timeout 13h0m0s"},
      {"retry checked second",
       12h,
       {set(&R::requestTimeout, 2min), set(&R::retryPeriod, 1min)},
       "invalid parameters: retry period 1m0s < request timeout 2m0s"},
      {"options in order", 12h, {set(&R::retryPeriod, 1s), set(&R::retryPeriod, 60s)}, ""},
      {"equal durations", 12h, {set(&R::requestTimeout, 12h), set(&R::retryPeriod, 12h)}, ""},
  };
  for (auto& c : cases) {
    c.opts.push_back(ft.option());
    auto r = iam::NewJWTRefresher(ft.root.ctx, nullptr, providerFor(ep),
                                  std::make_shared<MemoryStore>(longLived), c.interval, c.opts);
    if (c.err.empty()) {
      EXPECT_TRUE(r) << c.name << ": " << r.error().text();
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().text(), c.err) << c.name;
    }
  }
  EXPECT_EQ(ep.server.requestCount(), 0u);

  auto store = std::make_shared<MemoryStore>(longLived);
  store->loadError = "disk gone";
  auto r = iam::NewJWTRefresher(ft.root.ctx, nullptr, providerFor(ep), store, 12h);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "failed to load JWT: disk gone");

  auto noExp = parse(testsupport::makeToken(R"({"sub":"x"})"));
  r = iam::NewJWTRefresher(ft.root.ctx, nullptr, providerFor(ep),
                           std::make_shared<MemoryStore>(noExp), 12h);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(),
            "failed to get expiry date of current JWT: invalid JWT: invalid exp claim");
}

TEST(JWTRefresher, LongLivedTokenWaitsForTheFirstTick) {
  Endpoint ep;
  FakeTime ft;
  std::string fresh = ft.token(12h + 48h, "fresh");
  ep.set([&] { return Response{200, fresh}; });
  std::string original = ft.token(13h);
  auto store = std::make_shared<MemoryStore>(parse(original));
  std::string lines;
  auto log = std::make_shared<sdk::core::Logger>();
  log->setLevel(sdk::core::Level::Debug);
  log->setOutput([&](std::string_view s) { lines += s; });

  auto r = iam::NewJWTRefresher(ft.root.ctx, log, providerFor(ep), store, 12h, {ft.option()});
  ASSERT_TRUE(r) << r.error().text();
  auto refresher = *r;
  auto stopOnExit = ft.stopOnExit(refresher);
  EXPECT_EQ(ep.server.requestCount(), 0u);
  EXPECT_EQ(refresher->GetJWT().String(), original);
  auto exp = parse(original).Expiry();
  EXPECT_EQ(lines, "JWT expires at " + iam::formatLocalTime(*exp) + " - nothing to do\n");

  // Just before the tick the refresher still sleeps toward a time not reached (a sleep that
  // ended earlier counts no more); at 12 h the token (now due within 1 h) is renewed.
  ASSERT_TRUE(ft.clock->waitForSleepers(1));
  ft.clock->advance(12h - 1s);
  EXPECT_EQ(ft.clock->sleepers(), 1u);
  EXPECT_EQ(ep.server.requestCount(), 0u);
  ft.clock->advance(1s);
  ASSERT_TRUE(store->waitForStored(1));
  EXPECT_EQ(store->storedTokens(), std::vector<std::string>{fresh});
  EXPECT_EQ(refresher->GetJWT().String(), fresh);
  ASSERT_EQ(ep.server.requestCount(), 1u);
  EXPECT_EQ(ep.server.requests()[0].header("Authorization"), "Bearer " + original);

  // Stopping the context ends the background task while it waits for the next tick.
  ASSERT_TRUE(ft.clock->waitForSleepers(1));
  ft.root.cancel();
  Background stopped([&] { refresher->waitStopped(); }, [] {});
  EXPECT_TRUE(stopped.endsWithin(30s));
}

TEST(JWTRefresher, ExpiredTokenIsRenewedAtOnce) {
  Endpoint ep;
  FakeTime ft;
  std::string fresh = ft.token(48h, "fresh");
  ep.set([&] { return Response{200, fresh}; });
  std::string expired = ft.token(-1h);
  auto store = std::make_shared<MemoryStore>(parse(expired));
  auto r = iam::NewJWTRefresher(ft.root.ctx, nullptr, providerFor(ep), store, 12h, {ft.option()});
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(ep.server.requestCount(), 1u);
  EXPECT_EQ(ep.server.requests()[0].header("Authorization"), "Bearer " + expired);
  EXPECT_EQ((*r)->GetJWT().String(), fresh);
  EXPECT_EQ(store->storedTokens(), std::vector<std::string>{fresh});
}

// Drives a renewal at creation through fake time; returns the try start times and the result.
struct Schedule {
  std::vector<sdk::core::Duration> tries;
  sdk::core::Result<std::shared_ptr<iam::JWTRefresher>> result;
};

// A try against an endpoint that answers ends at once and is followed by a pause (a sleeper);
// one against an endpoint that never answers ends only when fake time reaches its timeout, or
// the end of the retry period if that comes first: the clock is moved there in one step, as
// nothing but the clock can end such a try and no wait could tell a try still running from one
// about to end.
Schedule driveCreation(Endpoint& ep, FakeTime& ft, bool endpointHangs) {
  const iam::JWTRefresher defaults;
  auto store = std::make_shared<MemoryStore>(parse(ft.token(-1h)));
  Background creation(
      [&] {
        return iam::NewJWTRefresher(ft.root.ctx, nullptr, providerFor(ep), store, 12h,
                                    {ft.option()});
      },
      [&] { ft.root.cancel(); });
  std::vector<sdk::core::Duration> tries;
  // Waits for the event or the end of the creation; the bound only ends a hang, and then
  // cancels the creation so that its result comes.
  auto waitFor = [&](const char* what, auto event) {
    auto until = std::chrono::steady_clock::now() + 30s;
    bool happened = false;
    while (!(happened = event()) && !creation.ended()) {
      if (std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << "no " << what << " after " << tries.size() << " tries";
        ft.root.cancel();
        until = std::chrono::steady_clock::time_point::max();
      }
    }
    return happened;
  };
  for (size_t n = 1;; ++n) {
    if (!waitFor("request", [&] { return ep.server.waitForRequests(n, 10ms); })) break;
    tries.push_back(ft.elapsed());
    if (endpointHangs) {
      auto end = std::min(tries.back() + defaults.requestTimeout, defaults.retryPeriod);
      ft.clock->advance(end - ft.elapsed());
    }
    if (!waitFor("pause", [&] { return ft.clock->waitForSleepers(1, 10ms); })) break;
    ft.clock->advance(1s);
  }
  return {tries, creation.get()};
}

TEST(JWTRefresher, EndpointThatNeverAnswers) {
  Endpoint ep;
  FakeTime ft;
  ep.set([] { return Response{.hang = true}; });
  auto s = driveCreation(ep, ft, true);
  std::vector<sdk::core::Duration> want = {0s, 11s, 22s, 33s, 44s, 55s};
  EXPECT_EQ(s.tries, want);
  ASSERT_FALSE(s.result);
  EXPECT_EQ(s.result.error().text(),
            fmt::format("failed to get JWT refresh response: Get \"{}\": context deadline exceeded",
                        ep.server.url(kPath)));
  // The sixth try was cut short at the deadline, not after its own 10 s.
  EXPECT_EQ(ft.elapsed(), 60s);
}

TEST(JWTRefresher, RefusalUntilTheRetryPeriodEnds) {
  Endpoint ep;
  FakeTime ft;
  ep.set([] { return Response{401, ""}; });
  auto s = driveCreation(ep, ft, false);
  ASSERT_EQ(s.tries.size(), 60u);
  EXPECT_EQ(s.tries.front(), 0s);
  EXPECT_EQ(s.tries.back(), 59s);
  ASSERT_FALSE(s.result);
  EXPECT_EQ(s.result.error().text(), "failed to refresh JWT, got status 401");
}

// A token too long to send would come again: the renewal fails at its first try, its token
// kept as it was.
TEST(JWTRefresher, TokenTooLongToSendIsNotAskedForAgain) {
  Endpoint ep;
  FakeTime ft;
  std::string tooLong = ft.token(48h) + std::string(iam::kMaxJWTBytes, 's');
  ep.set([&] { return Response{200, tooLong}; });
  auto store = std::make_shared<MemoryStore>(parse(ft.token(-1h)));
  auto r = iam::NewJWTRefresher(ft.root.ctx, nullptr, providerFor(ep), store, 12h, {ft.option()});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(),
            fmt::format("the JWT refresh endpoint \"{}\" handed out a token of more than 16384 "
                        "bytes, which a request header cannot carry",
                        ep.server.url(kPath)));
  EXPECT_EQ(r.error().text().find("sss"), std::string::npos);
  EXPECT_EQ(ft.elapsed(), 0s);
  EXPECT_EQ(ep.server.requestCount(), 1u);
  EXPECT_TRUE(store->storedTokens().empty());
}

TEST(JWTRefresher, EndedContextFailsAtOnce) {
  Endpoint ep;
  FakeTime ft;
  ft.root.cancel();
  auto store = std::make_shared<MemoryStore>(parse(ft.token(-1h)));
  auto r = iam::NewJWTRefresher(ft.root.ctx, nullptr, providerFor(ep), store, 12h, {ft.option()});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(),
            fmt::format("failed to get JWT refresh response: Get \"{}\": context canceled",
                        ep.server.url(kPath)));
  EXPECT_EQ(ft.elapsed(), 0s);
  EXPECT_EQ(ep.server.requestCount(), 0u);
}

TEST(JWTRefresher, StopEndsABackgroundRenewalAtOnce) {
  Endpoint ep;
  FakeTime ft;
  std::string original = ft.token(13h);
  auto r = iam::NewJWTRefresher(ft.root.ctx, nullptr, providerFor(ep),
                                std::make_shared<MemoryStore>(parse(original)), 12h, {ft.option()});
  ASSERT_TRUE(r) << r.error().text();
  auto stopOnExit = ft.stopOnExit(*r);
  ep.set([] { return Response{.hang = true}; });
  ASSERT_TRUE(ft.clock->waitForSleepers(1));
  ft.clock->advance(12h);
  ASSERT_TRUE(ep.server.waitForRequests(1));
  // The request never ends by itself: its timeout is on the fake clock, which stands still.
  ft.root.cancel();
  Background stopped([&] { (*r)->waitStopped(); }, [] {});
  EXPECT_TRUE(stopped.endsWithin(30s));
  EXPECT_EQ((*r)->GetJWT().String(), original);
}

TEST(JWTRefresher, GetJWTWhileRenewing) {
  // The endpoint's answers use the fake time and the count: it goes, and its threads with it,
  // before they do.
  FakeTime ft;
  std::atomic<int> n{0};
  Endpoint ep;
  ep.set([&] { return Response{200, ft.token(1s, "t" + std::to_string(n++))}; });
  // Every token expires within the interval, so every tick renews.
  auto store = std::make_shared<MemoryStore>(parse(ft.token(-1h)));
  auto r = iam::NewJWTRefresher(ft.root.ctx, nullptr, providerFor(ep), store, 1min, {ft.option()});
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(store->storedTokens().size(), 1u);
  // End the background task before the endpoint goes, so no renewal is left mid-request.
  auto stopOnExit = ft.stopOnExit(*r);
  std::atomic<bool> stop{false};
  Background reader(
      [&] {
        while (!stop) EXPECT_NE((*r)->GetJWT().String().find('.'), std::string::npos);
      },
      [&] { stop = true; });
  for (size_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(ft.clock->waitForSleepers(1));
    ft.clock->advance(1min);
    // The renewal is over once its token is stored, not when its request arrives: the
    // endpoint's answer is still being made then, and the refresher may not have slept again.
    ASSERT_TRUE(store->waitForStored(i + 2));
  }
  EXPECT_EQ(ep.server.requestCount(), 6u);
  EXPECT_EQ((*r)->GetJWT().String(), store->storedTokens().back());
  stop = true;
  EXPECT_TRUE(reader.endsWithin(30s));
}

// A refresher whose creation renewed the expired configured token with the endpoint's first
// answer; the background task then sleeps toward its first tick, 12 h on.
std::shared_ptr<iam::JWTRefresher> renewedAtCreation(Endpoint& ep, FakeTime& ft,
                                                     std::shared_ptr<MemoryStore> store,
                                                     std::vector<iam::RefresherOption> opts = {}) {
  opts.push_back(ft.option());
  auto r = iam::NewJWTRefresher(ft.root.ctx, nullptr, providerFor(ep), store, 12h, opts);
  EXPECT_TRUE(r) << r.error().text();
  return r ? *r : nullptr;
}

// A token is renewed before a request goes out with it once the life it has left falls to the
// minute or to half its lifetime, whichever is shorter, also between ticks; before that it goes
// as it is. Its lifetime counts from when the refresher got it.
TEST(JWTRefresher, TokenDueIsRenewedBeforeARequest) {
  struct Case {
    std::chrono::seconds lifetime;
    std::chrono::seconds dueWithLeft;  // renewed once the token has this much left
  } cases[] = {
      {6s, 3s}, {50s, 25s}, {90s, 45s}, {2min, 1min}, {5min, 1min}, {2h, 1min},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("a token of {} s", c.lifetime.count()));
    Endpoint ep;
    FakeTime ft;
    std::atomic<int> n{0};
    ep.set([&] { return Response{200, ft.token(c.lifetime, fmt::format("t{}", n++))}; });
    auto store = std::make_shared<MemoryStore>(parse(ft.token(-1h)));
    auto r = renewedAtCreation(ep, ft, store);
    ASSERT_NE(r, nullptr);
    auto stopOnExit = ft.stopOnExit(r);
    std::string first = r->GetJWT().String();
    ASSERT_EQ(ep.server.requestCount(), 1u);

    auto request = [&] {
      auto got = r->FreshJWT(ft.root.ctx);
      EXPECT_TRUE(got) << got.error().text();
      return got ? got->String() : "";
    };
    EXPECT_EQ(request(), first);
    ASSERT_TRUE(ft.clock->waitForSleepers(1));
    ft.clock->advance(c.lifetime - c.dueWithLeft - 1s);
    EXPECT_EQ(request(), first);
    EXPECT_EQ(ep.server.requestCount(), 1u);

    ft.clock->advance(1s);
    std::string second = request();
    EXPECT_NE(second, first);
    ASSERT_EQ(ep.server.requestCount(), 2u);
    EXPECT_EQ(ep.server.last().header("Authorization"), "Bearer " + first);
    EXPECT_EQ(store->storedTokens(), (std::vector<std::string>{first, second}));
    // The renewed token's life counts from its own arrival.
    EXPECT_EQ(request(), second);
    ft.clock->advance(c.lifetime - c.dueWithLeft - 1s);
    EXPECT_EQ(request(), second);
    EXPECT_EQ(ep.server.requestCount(), 2u);
  }
}

// Short-lived tokens under a run of requests, one a second: each token serves half its life,
// never one request only.
TEST(JWTRefresher, ShortLivedTokensServeRequestsForHalfTheirLife) {
  struct Case {
    std::chrono::seconds lifetime;
    size_t requests;
    size_t renewals;
  } cases[] = {{50s, 100, 4}, {6s, 30, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("tokens of {} s", c.lifetime.count()));
    Endpoint ep;
    FakeTime ft;
    ep.set([&] { return Response{200, ft.token(c.lifetime)}; });
    auto r = renewedAtCreation(ep, ft, std::make_shared<MemoryStore>(parse(ft.token(-1h))));
    ASSERT_NE(r, nullptr);
    auto stopOnExit = ft.stopOnExit(r);
    ASSERT_TRUE(ft.clock->waitForSleepers(1));
    for (size_t i = 0; i < c.requests; ++i) {
      ft.clock->advance(1s);
      auto got = r->FreshJWT(ft.root.ctx);
      ASSERT_TRUE(got) << got.error().text();
    }
    EXPECT_EQ(ep.server.requestCount(), 1 + c.renewals);
  }
}

// A renewal answered with a token that has expired already fails at once, without a second try
// (the fake clock never moves for a retry's pause): the request it was for and every one waiting
// for it get one error naming the endpoint (its user information masked), the token held stays,
// and nothing is stored. At creation the same error is the refresher's.
TEST(JWTRefresher, TokenExpiredOnArrivalFailsTheWaitingRequests) {
  Endpoint ep;
  FakeTime ft;
  std::string shortLived = ft.token(30s, "short");
  ep.set([&] { return Response{200, shortLived}; });
  std::string withUser = ep.server.url(kPath);
  withUser.insert(withUser.find("://") + 3, "ops:hunter22@");
  auto url = sdk::openapi::parseRequestURI(withUser);
  ASSERT_TRUE(url);
  auto provider = iam::NewJWTProvider(*url);
  std::string endpoint = sdk::openapi::maskURL(url->text);
  ASSERT_EQ(endpoint.find("hunter22"), std::string::npos);
  auto store = std::make_shared<MemoryStore>(parse(ft.token(-1h)));
  auto made = iam::NewJWTRefresher(ft.root.ctx, nullptr, provider, store, 12h, {ft.option()});
  ASSERT_TRUE(made) << made.error().text();
  auto r = *made;
  auto stopOnExit = ft.stopOnExit(r);
  ASSERT_TRUE(ft.clock->waitForSleepers(1));
  ft.clock->advance(20s);  // 10 s left of 30: due

  std::string expired = ft.token(-5s, "expired");
  std::string text = fmt::format(
      "cannot renew the JWT that expires at {}: the JWT refresh endpoint \"{}\" answered with a "
      "JWT that expired at {}: check the clock of this machine and of the endpoint",
      iam::formatLocalTime(*parse(shortLived).Expiry()), endpoint,
      iam::formatLocalTime(*parse(expired).Expiry()));
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  ep.set([&] {
    opened.wait();
    return Response{200, expired};
  });
  OnExit open([&] {
    if (opened.wait_for(0s) != std::future_status::ready) gate.set_value();
  });
  constexpr int kRequests = 4;
  std::vector<std::unique_ptr<Background<sdk::core::Result<iam::JWT>>>> requests;
  for (int i = 0; i < kRequests; ++i) {
    requests.push_back(std::make_unique<Background<sdk::core::Result<iam::JWT>>>(
        [&] { return r->FreshJWT(ft.root.ctx); }, [&] { ft.root.cancel(); }));
  }
  ASSERT_TRUE(ep.server.waitForRequests(2));
  gate.set_value();
  for (auto& q : requests) {
    auto got = q->get();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), text);
  }
  // A request that came after the failure tries anew; one that waited took the failure.
  size_t asked = ep.server.requestCount();
  EXPECT_GE(asked, 2u);
  EXPECT_LE(asked, 1u + kRequests);
  auto alone = r->FreshJWT(ft.root.ctx);
  ASSERT_FALSE(alone);
  EXPECT_EQ(alone.error().text(), text);
  EXPECT_EQ(ep.server.requestCount(), asked + 1);
  EXPECT_EQ(r->GetJWT().String(), shortLived);
  EXPECT_EQ(store->storedTokens(), (std::vector<std::string>{shortLived}));

  // The same answer at creation: no refresher.
  FakeTime again;
  ep.set([&] { return Response{200, again.token(0s, "expired")}; });
  auto refused = iam::NewJWTRefresher(again.root.ctx, nullptr, provider,
                                      std::make_shared<MemoryStore>(parse(again.token(-1h))), 12h,
                                      {again.option()});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text().find("the JWT refresh endpoint \"" + endpoint + "\" answered"),
            std::string::npos)
      << refused.error().text();
}

// Requests that find their token due while a renewal is under way wait for it and take its
// token: one renewal, however many requests.
TEST(JWTRefresher, RenewalsBeforeRequestsNeverOverlap) {
  Endpoint ep;
  FakeTime ft;
  std::string shortLived = ft.token(30s, "short");
  std::string fresh = ft.token(48h, "fresh");
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  ep.set([&] { return Response{200, shortLived}; });
  auto store = std::make_shared<MemoryStore>(parse(ft.token(-1h)));
  auto r = renewedAtCreation(ep, ft, store);
  ASSERT_NE(r, nullptr);
  auto stopOnExit = ft.stopOnExit(r);
  ASSERT_TRUE(ft.clock->waitForSleepers(1));
  ft.clock->advance(15s);  // half its life left: due
  ep.set([&] {
    opened.wait();
    return Response{200, fresh};
  });
  OnExit open([&] {
    if (opened.wait_for(0s) != std::future_status::ready) gate.set_value();
  });

  constexpr int kRequests = 8;
  std::vector<std::unique_ptr<Background<sdk::core::Result<iam::JWT>>>> requests;
  for (int i = 0; i < kRequests; ++i) {
    requests.push_back(std::make_unique<Background<sdk::core::Result<iam::JWT>>>(
        [&] { return r->FreshJWT(ft.root.ctx); }, [&] { ft.root.cancel(); }));
  }
  ASSERT_TRUE(ep.server.waitForRequests(2));
  gate.set_value();
  for (auto& q : requests) {
    auto got = q->get();
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->String(), fresh);
  }
  EXPECT_EQ(ep.server.requestCount(), 2u);
  EXPECT_EQ(store->storedTokens(), (std::vector<std::string>{shortLived, fresh}));
}

// The request's context bounds its renewal and its wait for another's; a renewal that fails is
// the request's error, and the token stays as it was.
TEST(JWTRefresher, FailedRenewalIsTheRequestsError) {
  Endpoint ep;
  FakeTime ft;
  std::string shortLived = ft.token(30s, "short");
  ep.set([&] { return Response{200, shortLived}; });
  auto set10s = [](iam::JWTRefresher& x) { x.retryPeriod = x.requestTimeout = 10s; };
  auto r = renewedAtCreation(ep, ft, std::make_shared<MemoryStore>(parse(ft.token(-1h))), {set10s});
  ASSERT_NE(r, nullptr);
  auto stopOnExit = ft.stopOnExit(r);
  ASSERT_TRUE(ft.clock->waitForSleepers(1));
  ft.clock->advance(15s);  // half its life left: due
  auto exp = parse(shortLived).Expiry();
  std::string prefix = "cannot renew the JWT that expires at " + iam::formatLocalTime(*exp) + ": ";

  // Refused until the retry period ends.
  ep.set(Response{401, ""});
  Background refused([&] { return r->FreshJWT(ft.root.ctx); }, [&] { ft.root.cancel(); });
  ASSERT_TRUE(ft.clock->waitForSleepers(2));  // the background task and the retry's pause
  ft.clock->advance(10s);
  auto got = refused.get();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), prefix + "failed to refresh JWT, got status 401");
  EXPECT_EQ(r->GetJWT().String(), shortLived);

  // An endpoint that never answers: the request's cancellation ends the renewal, and ends the
  // wait of a second request behind it.
  ep.set(Response{.hang = true});
  size_t before = ep.server.requestCount();
  auto first = Context::withCancel(ft.root.ctx);
  auto second = Context::withCancel(ft.root.ctx);
  Background renewing([&] { return r->FreshJWT(first.ctx); }, [&] { first.cancel(); });
  ASSERT_TRUE(ep.server.waitForRequests(before + 1));
  Background waiting([&] { return r->FreshJWT(second.ctx); }, [&] { second.cancel(); });
  second.cancel();
  ASSERT_TRUE(waiting.endsWithin(30s));
  got = waiting.get();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), prefix + "context canceled");
  EXPECT_FALSE(renewing.ended());
  first.cancel();
  got = renewing.get();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(),
            prefix + fmt::format("failed to get JWT refresh response: Get \"{}\": context canceled",
                                 ep.server.url(kPath)));
  EXPECT_EQ(ep.server.requestCount(), before + 1);
  EXPECT_EQ(r->GetJWT().String(), shortLived);
}

}  // namespace
