#include "iam/jwt_refresher.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "sdk/core/format.h"
#include "sdk/openapi/plain_get.h"
#include "sdk/openapi/redact.h"

namespace iam {

using sdk::core::Context;
using sdk::core::Duration;
using sdk::core::Error;
using sdk::core::fail;
using sdk::core::Result;

namespace {
constexpr auto kRetryPause = std::chrono::seconds(1);
}

JWT JWTRefresher::GetJWT() const {
  std::shared_ptr<const JWT> current;
  {
    std::lock_guard l(mutex_);
    current = jwt_;
  }
  return *current;
}

void JWTRefresher::setJWT(const JWT& jwt) {
  auto next = std::make_shared<const JWT>(jwt);
  auto now = wallClock();
  std::lock_guard l(mutex_);
  jwt_ = std::move(next);
  receivedAt_ = now;
}

std::pair<std::shared_ptr<const JWT>, std::chrono::system_clock::time_point> JWTRefresher::heldJWT()
    const {
  std::lock_guard l(mutex_);
  return {jwt_, receivedAt_};
}

std::optional<TimeSeconds> JWTRefresher::dueBeforeRequest(
    const JWT& jwt, std::chrono::system_clock::time_point receivedAt) const {
  // A token without a usable expiry goes as it is: the background check reports it.
  auto expiry = jwt.Expiry();
  if (!expiry) return std::nullopt;
  auto left = std::chrono::duration_cast<Duration>(*expiry - wallClock());
  auto half = std::chrono::duration_cast<Duration>(*expiry - receivedAt) / 2;
  if (left > std::min(expiryMargin, half)) return std::nullopt;
  return *expiry;
}

Result<void> JWTRefresher::maybeRefresh(const Context& ctx) {
  auto expiry = GetJWT().Expiry();
  if (!expiry) return fail(Error::wrap("failed to get expiry date of current JWT", expiry.error()));
  auto horizon = std::chrono::floor<std::chrono::seconds>(wallClock() + refreshInterval);
  if (*expiry > horizon) {
    if (log) log->debugf("JWT expires at {} - nothing to do", formatLocalTime(*expiry));
    return {};
  }
  if (log) log->debugf("JWT expires at {} - trying to refresh", formatLocalTime(*expiry));
  return renew(ctx);
}

Result<void> JWTRefresher::renew(const Context& ctx) {
  auto deadline = ctx.now() + retryPeriod;
  auto bounded = Context::withDeadline(ctx, deadline);
  for (;;) {
    Result<JWT> next = fail("no try made");
    {
      auto attempt = Context::withTimeout(bounded.ctx, requestTimeout);
      next = provider->RefreshJWT(attempt.ctx, GetJWT());
      attempt.cancel();
    }
    // Due the moment it arrives (for a fresh token: expired already): sent, it would be refused,
    // and asked again at once, the endpoint would most likely answer the same.
    if (next) {
      if (auto expiry = dueBeforeRequest(*next, wallClock())) {
        bounded.cancel();
        return fail(fmt::format(
            "the JWT refresh endpoint {} answered with a JWT that expired at {}: check the clock "
            "of this machine and of the endpoint",
            sdk::core::quote(sdk::openapi::maskURL(provider->url.text)), formatLocalTime(*expiry)));
      }
      setJWT(*next);
      bounded.cancel();
      return store->StoreJWT(*next);
    }
    // Past the deadline a further try could not even start: this try's error is the answer. A
    // token too long to send would come again.
    bool giveUp = sdk::core::errorAs<JWTTooLong>(next.error()) != nullptr ||
                  ctx.now() >= deadline || (!ctx.sleepFor(kRetryPause) && ctx.done()) ||
                  ctx.now() >= deadline;
    if (giveUp) {
      bounded.cancel();
      return fail(next.error());
    }
  }
}

JWTRefresher::Turn JWTRefresher::beginRenewal(const Context& ctx, std::optional<Error>* failure) {
  // Declared before the lock, so that it is let go of after the lock is: its callback takes
  // the lock.
  auto wake = ctx.onDone([this] {
    std::lock_guard g(renewMutex_);
    renewCv_.notify_all();
  });
  std::unique_lock l(renewMutex_);
  if (!renewing_) {
    renewing_ = true;
    return Turn::Mine;
  }
  const uint64_t seen = renewals_;
  while (renewals_ == seen) {
    if (ctx.done()) return Turn::Ended;
    // Cancellation wakes the wait; a deadline is looked at when the time left has passed.
    if (auto left = ctx.remaining()) {
      renewCv_.wait_for(l, std::min<Duration>(*left, std::chrono::hours(1)));
    } else {
      renewCv_.wait(l);
    }
  }
  *failure = lastFailure_;
  return Turn::Waited;
}

void JWTRefresher::endRenewal(const Result<void>& outcome, const Context& ctx) {
  {
    std::lock_guard l(renewMutex_);
    renewing_ = false;
    ++renewals_;
    // A renewal cut short by its own caller's end says nothing to the others: they try anew.
    lastFailure_.reset();
    if (!outcome && !ctx.done()) lastFailure_ = outcome.error();
  }
  renewCv_.notify_all();
}

Result<JWT> JWTRefresher::FreshJWT(const Context& ctx) {
  auto failed = [](TimeSeconds expiry, const Error& why) {
    return fail(Error::wrap(
        fmt::format("cannot renew the JWT that expires at {}", formatLocalTime(expiry)), why));
  };
  for (;;) {
    auto [held, receivedAt] = heldJWT();
    const JWT& current = *held;
    auto expiry = dueBeforeRequest(current, receivedAt);
    if (!expiry) return current;
    std::optional<Error> failure;
    switch (beginRenewal(ctx, &failure)) {
      case Turn::Ended:
        return failed(*expiry, *ctx.err());
      case Turn::Waited:
        if (failure) return failed(*expiry, *failure);
        // Renewed while this request waited (take that token), or not at all (look again).
        if (auto now = GetJWT(); now.String() != current.String()) return now;
        continue;
      case Turn::Mine:
        break;
    }
    // A renewal may have ended between the look and the turn.
    Result<void> outcome;
    if (GetJWT().String() == current.String()) {
      if (log) {
        log->debugf("JWT expires at {} - refreshing before the request", formatLocalTime(*expiry));
      }
      outcome = renew(ctx);
    }
    endRenewal(outcome, ctx);
    if (!outcome) return failed(*expiry, outcome.error());
    return GetJWT();
  }
}

void JWTRefresher::loop(const Context& ctx) {
  auto next = ctx.now() + refreshInterval;
  while (!ctx.done()) {
    if (auto now = ctx.now(); now < next) {
      ctx.sleepFor(next - now);
      continue;
    }
    // The tick's check waits for a renewal that a request started; then it is its turn.
    std::optional<Error> ignored;
    Turn turn;
    while ((turn = beginRenewal(ctx, &ignored)) == Turn::Waited) {
    }
    if (turn == Turn::Ended) break;
    // A failed renewal in the background keeps the current token until a later tick succeeds.
    auto outcome = maybeRefresh(ctx);
    endRenewal(outcome, ctx);
    // Ticks missed while a renewal ran are dropped, as a ticker drops them.
    auto now = ctx.now();
    do next += refreshInterval;
    while (next <= now);
  }
}

void JWTRefresher::markStopped() {
  {
    std::lock_guard l(stopMutex_);
    stopped_ = true;
  }
  stopCv_.notify_all();
}

void JWTRefresher::waitStopped() const {
  std::unique_lock l(stopMutex_);
  stopCv_.wait(l, [&] { return stopped_; });
}

Result<std::shared_ptr<JWTRefresher>> NewJWTRefresher(const Context& ctx,
                                                      std::shared_ptr<const sdk::core::Logger> log,
                                                      std::shared_ptr<const JWTProvider> provider,
                                                      std::shared_ptr<JWTStore> store,
                                                      Duration refreshInterval,
                                                      const std::vector<RefresherOption>& options) {
  auto loaded = store->LoadJWT();
  if (!loaded) return fail(Error::wrap("failed to load JWT", loaded.error()));
  auto r = std::make_shared<JWTRefresher>();
  r->log = std::move(log);
  r->provider = std::move(provider);
  r->store = std::move(store);
  r->refreshInterval = refreshInterval;
  r->jwt_ = *loaded;
  for (const auto& opt : options) opt(*r);
  r->receivedAt_ = r->wallClock();

  using sdk::core::formatDuration;
  if (r->requestTimeout > r->refreshInterval) {
    return fail(fmt::format("invalid parameters: refresh interval {} < request timeout {}",
                            formatDuration(r->refreshInterval), formatDuration(r->requestTimeout)));
  }
  if (r->requestTimeout > r->retryPeriod) {
    return fail(fmt::format("invalid parameters: retry period {} < request timeout {}",
                            formatDuration(r->retryPeriod), formatDuration(r->requestTimeout)));
  }
  if (auto first = r->maybeRefresh(ctx); !first) return fail(first.error());

  try {
    std::thread([r, ctx] {
      r->loop(ctx);
      sdk::openapi::releaseThreadState();
      r->markStopped();
    }).detach();
  } catch (const std::system_error& e) {
    return fail(fmt::format("cannot start the JWT refresh task: {}", e.what()));
  }
  return r;
}

}  // namespace iam
