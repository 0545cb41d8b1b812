#include "sdk/core/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "background.h"

using sdk::core::Context;
using sdk::core::FakeClock;
using namespace std::chrono_literals;

TEST(Context, CancelReachesChildrenAndWakesSleepers) {
  // On a clock that stands still the test cancels once the child sleeps, and only the
  // cancellation can end the sleep; on the real clock it cancels whenever it gets there, before
  // the sleep or during it, and an hour's sleep ends at once either way.
  auto fake = std::make_shared<FakeClock>();
  for (bool onFake : {true, false}) {
    SCOPED_TRACE(onFake ? "fake clock" : "real clock");
    Context base = onFake ? Context::withClock(Context::background(), fake) : Context::background();
    auto parent = Context::withCancel(base);
    auto child = Context::withTimeout(parent.ctx, 1h);
    std::atomic<bool> slept{true};
    std::thread t([&] { slept = child.ctx.sleepFor(1h); });
    if (onFake) {
      EXPECT_TRUE(fake->waitForSleepers(1));
    }
    parent.cancel();
    t.join();
    EXPECT_FALSE(slept);
    ASSERT_TRUE(child.ctx.err());
    EXPECT_EQ(child.ctx.err()->text(), "context canceled");
  }
  EXPECT_FALSE(Context::background().done());
}

TEST(Context, DeadlineOnFakeClock) {
  auto clock = std::make_shared<FakeClock>();
  Context base = Context::withClock(Context::background(), clock);
  auto t = Context::withTimeout(base, 10s);
  EXPECT_FALSE(t.ctx.done());
  EXPECT_EQ(*t.ctx.remaining(), 10s);
  testsupport::Background sleep([&] { return t.ctx.sleepFor(60s); }, [&] { clock->advance(1h); });
  ASSERT_TRUE(clock->waitForSleepers(1));
  clock->advance(5s);
  EXPECT_FALSE(t.ctx.done());
  clock->advance(5s);
  EXPECT_FALSE(sleep.get());
  ASSERT_TRUE(t.ctx.err());
  EXPECT_EQ(t.ctx.err()->text(), "context deadline exceeded");
}

TEST(Context, FakeSleepCompletes) {
  auto clock = std::make_shared<FakeClock>();
  Context base = Context::withClock(Context::background(), clock);
  testsupport::Background sleep([&] { return base.sleepFor(1s); }, [&] { clock->advance(1h); });
  ASSERT_TRUE(clock->waitForSleepers(1));
  clock->advance(1s);
  EXPECT_TRUE(sleep.get());
}

// A sleeper whose time has come counts no more, though its thread may notice only much later on
// a loaded machine: a test waiting for the next sleep would otherwise move the clock on twice.
TEST(Context, FakeClockCountsOnlySleepersStillWaiting) {
  auto clock = std::make_shared<FakeClock>();
  Context base = Context::withClock(Context::background(), clock);
  testsupport::Background shortSleep([&] { return base.sleepFor(1s); },
                                     [&] { clock->advance(1h); });
  testsupport::Background longSleep([&] { return base.sleepFor(1h); }, [&] { clock->advance(1h); });
  ASSERT_TRUE(clock->waitForSleepers(2));
  clock->advance(1s);
  EXPECT_EQ(clock->sleepers(), 1u);
  EXPECT_FALSE(clock->waitForSleepers(2, 0ms));
  EXPECT_TRUE(shortSleep.get());
  clock->advance(1h);
  EXPECT_EQ(clock->sleepers(), 0u);
  EXPECT_TRUE(longSleep.get());
}

TEST(Context, SubscriptionDroppedNeverRuns) {
  auto c = Context::withCancel(Context::background());
  int calls = 0;
  {
    auto sub = c.ctx.onDone([&] { ++calls; });
  }
  auto kept = c.ctx.onDone([&] { ++calls; });
  c.cancel();
  c.cancel();
  EXPECT_EQ(calls, 1);
  int late = 0;
  auto after = c.ctx.onDone([&] { ++late; });
  EXPECT_EQ(late, 1);
}

TEST(Context, ValuesAreFoundUpTheChainNearestFirst) {
  static const int kKey = 0;
  static const int kOther = 0;
  auto parent = Context::withCancel(Context::background());
  Context outer = Context::withValue(parent.ctx, &kKey, std::make_shared<int>(1));
  Context inner =
      Context::withValue(Context::withTimeout(outer, 1h).ctx, &kKey, std::make_shared<int>(2));
  EXPECT_EQ(Context::background().value(&kKey), nullptr);
  EXPECT_EQ(*static_cast<const int*>(outer.value(&kKey)), 1);
  EXPECT_EQ(*static_cast<const int*>(inner.value(&kKey)), 2);
  EXPECT_EQ(inner.value(&kOther), nullptr);
  // A value child still ends with its parent.
  parent.cancel();
  EXPECT_TRUE(inner.done());
}

// Callers branch on how a context ended by the error's kind, which survives wrapping; an error
// that merely has the same text is neither kind.
TEST(Context, EndsAreToldApartByKindNotText) {
  using sdk::core::Error;
  auto clock = std::make_shared<FakeClock>();
  auto cancelled = Context::withCancel(Context::background());
  cancelled.cancel();
  auto expired = Context::withTimeout(Context::withClock(Context::background(), clock), 1s);
  clock->advance(1s);
  auto child = Context::withTimeout(cancelled.ctx, 1h);  // ends with its parent's cancellation
  struct Case {
    const char* name;
    Error err;
    bool canceled;
    bool deadline;
  };
  const Case cases[] = {
      {"cancelled", *cancelled.ctx.err(), true, false},
      {"child of a cancelled parent", *child.ctx.err(), true, false},
      {"past its deadline", *expired.ctx.err(), false, true},
      {"wrapped", Error::wrap("Get \"https://x/\"", *cancelled.ctx.err()), true, false},
      {"same text only", Error(sdk::core::kContextCanceled), false, false},
      {"other", Error("boom"), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sdk::core::isCanceled(c.err), c.canceled) << c.name;
    EXPECT_EQ(sdk::core::isDeadlineExceeded(c.err), c.deadline) << c.name;
  }
  EXPECT_EQ(cancelled.ctx.err()->text(), sdk::core::kContextCanceled);
  EXPECT_EQ(expired.ctx.err()->text(), sdk::core::kDeadlineExceeded);
}

// Work that must finish once begun outlives the cancellation and the deadline of the context it
// began under, keeps its values and its clock, and is bounded by a deadline of its own.
TEST(Context, WithoutCancelKeepsValuesAndClockButNotTheEnd) {
  static const int kKey = 0;
  auto clock = std::make_shared<FakeClock>();
  auto parent =
      Context::withTimeout(Context::withValue(Context::withClock(Context::background(), clock),
                                              &kKey, std::make_shared<int>(7)),
                           1s);
  Context detached = Context::withoutCancel(parent.ctx);
  auto bounded = Context::withTimeout(detached, 10s);
  parent.cancel();
  clock->advance(2s);
  ASSERT_TRUE(parent.ctx.done());
  EXPECT_FALSE(detached.done());
  EXPECT_FALSE(detached.deadline());
  EXPECT_FALSE(bounded.ctx.done());
  EXPECT_EQ(*static_cast<const int*>(bounded.ctx.value(&kKey)), 7);
  EXPECT_EQ(*bounded.ctx.remaining(), 8s);  // the parent's clock
  clock->advance(8s);
  ASSERT_TRUE(bounded.ctx.err());
  EXPECT_TRUE(sdk::core::isDeadlineExceeded(*bounded.ctx.err()));
}

// A timeout past the clock's range (nanoseconds hold about 292 years) is no deadline, not one
// wrapped round into the past; one as far before it is long past; neither overflows.
TEST(Context, TimeoutsPastTheClocksRangeSaturate) {
  using sdk::core::Duration;
  auto clock = std::make_shared<FakeClock>();
  Context base = Context::withClock(Context::background(), clock);
  for (Duration far : {Duration::max(), Duration::max() - 1h,
                       std::chrono::duration_cast<Duration>(std::chrono::hours(2562047))}) {
    auto t = Context::withTimeout(base, far);
    EXPECT_FALSE(t.ctx.done()) << far.count();
    EXPECT_FALSE(t.ctx.deadline()) << far.count();
    auto bounded = Context::withTimeout(t.ctx, 10s);  // a nearer bound below it still holds
    EXPECT_EQ(*bounded.ctx.remaining(), 10s);
  }
  for (Duration past : {Duration::min(), Duration::min() + 1h, Duration(-1), Duration::zero()}) {
    auto t = Context::withTimeout(base, past);
    ASSERT_TRUE(t.ctx.err()) << past.count();
    EXPECT_EQ(t.ctx.err()->text(), "context deadline exceeded");
    EXPECT_LE(t.ctx.remaining()->count(), 0) << past.count();
  }
  // An endless sleep ends with its context.
  auto endless = Context::withCancel(Context::withTimeout(base, Duration::max()).ctx);
  std::atomic<int> slept{-1};
  std::thread th([&] { slept = endless.ctx.sleepFor(Duration::max()) ? 1 : 0; });
  endless.cancel();  // before or during the sleep alike
  th.join();
  EXPECT_EQ(slept, 0);
}
