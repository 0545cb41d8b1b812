#include "sdk/plugin/event_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sdk::plugin {
namespace {

using namespace std::chrono_literals;
using grpc_event_engine::experimental::EventEngine;

// Every wait is bounded so that a lost closure fails the test instead of hanging it.
constexpr auto kBound = 60s;

TEST(SmallEventEngine, RunsClosuresOnItsOwnThreads) {
  auto engine = makeSmallEventEngine();
  EXPECT_FALSE(engine->IsWorkerThread());
  constexpr int kClosures = 200;
  std::atomic<int> ran{0}, onWorker{0};
  std::promise<void> all;
  for (int i = 0; i < kClosures; ++i) {
    engine->Run([&] {
      if (engine->IsWorkerThread()) ++onWorker;
      if (++ran == kClosures) all.set_value();
    });
  }
  ASSERT_EQ(all.get_future().wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(onWorker.load(), kClosures);
}

TEST(SmallEventEngine, RunsTimersInTheOrderTheyAreDue) {
  auto engine = makeSmallEventEngine(1);
  std::mutex mu;
  std::vector<std::string> order;
  std::promise<void> last;
  engine->RunAfter(50ms, [&] {
    std::lock_guard lock(mu);
    order.push_back("later");
    last.set_value();
  });
  engine->RunAfter(0ms, [&] {
    std::lock_guard lock(mu);
    order.push_back("sooner");
  });
  ASSERT_EQ(last.get_future().wait_for(kBound), std::future_status::ready);
  std::lock_guard lock(mu);
  EXPECT_EQ(order, (std::vector<std::string>{"sooner", "later"}));
}

TEST(SmallEventEngine, CancelsOnlyATimerStillPending) {
  auto engine = makeSmallEventEngine();
  std::atomic<bool> cancelledRan{false};
  auto pending = engine->RunAfter(1h, [&] { cancelledRan = true; });
  EXPECT_TRUE(engine->Cancel(pending));
  EXPECT_FALSE(engine->Cancel(pending));

  std::promise<void> ran;
  auto done = engine->RunAfter(0ms, [&] { ran.set_value(); });
  ASSERT_EQ(ran.get_future().wait_for(kBound), std::future_status::ready);
  EXPECT_FALSE(engine->Cancel(done));
  EXPECT_FALSE(engine->Cancel(EventEngine::TaskHandle{{-1, -1}}));
  EXPECT_FALSE(cancelledRan);
}

TEST(SmallEventEngine, DropsTimersStillPendingWhenDestroyed) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  {
    auto engine = makeSmallEventEngine();
    engine->RunAfter(1h, [flag] { *flag = true; });
  }
  EXPECT_FALSE(*flag);
  EXPECT_EQ(flag.use_count(), 1);  // the dropped closure let go of what it held
}

// gRPC holds its engine by shared references; the last one may go in one of the engine's own
// closures, whose thread cannot wait for itself.
TEST(SmallEventEngine, EndsWhenItsLastReferenceGoesInItsOwnClosure) {
  std::shared_ptr<EventEngine> engine = makeSmallEventEngine();
  std::promise<void> gone;
  auto* raw = engine.get();
  raw->Run([self = std::move(engine), &gone]() mutable {
    self.reset();
    gone.set_value();
  });
  ASSERT_EQ(gone.get_future().wait_for(kBound), std::future_status::ready);
}

// A timer comes due while the other thread is busy: the idle thread runs it. Here the busy
// closure waits for that very timer, so leaving the timer for the busy thread would hold both.
TEST(SmallEventEngine, ATimerDueWhileOneThreadIsBusyRunsOnTheOther) {
  auto engine = makeSmallEventEngine(2);
  std::this_thread::sleep_for(100ms);  // both threads idle, with nothing due
  std::promise<void> released;
  auto releasedFuture = released.get_future();
  std::promise<bool> blockerSaw;
  engine->RunAfter(10ms, [&] {
    blockerSaw.set_value(releasedFuture.wait_for(5s) == std::future_status::ready);
  });
  engine->RunAfter(50ms, [&] { released.set_value(); });
  auto saw = blockerSaw.get_future();
  ASSERT_EQ(saw.wait_for(kBound), std::future_status::ready);
  EXPECT_TRUE(saw.get()) << "the second timer waited for the busy thread";
}

// Closures that keep scheduling closures leave the queue never empty; a timer due meanwhile
// still runs, or a closure that polls for what the timer does never stops.
TEST(SmallEventEngine, ATimerRunsAmidClosuresThatKeepSchedulingMore) {
  auto engine = makeSmallEventEngine(1);
  std::atomic<bool> fired{false};
  std::promise<bool> chainEnd;
  const auto giveUp = std::chrono::steady_clock::now() + 3s;
  std::function<void()> step = [&] {
    if (fired || std::chrono::steady_clock::now() > giveUp) {
      chainEnd.set_value(fired.load());
      return;
    }
    engine->Run([&] { step(); });
  };
  engine->RunAfter(1ms, [&] { fired = true; });
  engine->Run([&] { step(); });
  auto end = chainEnd.get_future();
  ASSERT_EQ(end.wait_for(kBound), std::future_status::ready);
  EXPECT_TRUE(end.get()) << "the timer waited for the queue to empty";
}

// A timer as far off as a duration goes (no deadline at all) waits; it does not come due at once
// because its time went past what the clock holds.
TEST(SmallEventEngine, ATimerWithoutEndWaits) {
  auto engine = makeSmallEventEngine();
  for (auto endless : {EventEngine::Duration::max(), EventEngine::Duration::max() / 2}) {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto handle = engine->RunAfter(endless, [ran] { *ran = true; });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(*ran) << endless.count();
    engine->Cancel(handle);
  }
}

}  // namespace
}  // namespace sdk::plugin
