#include "sdk/plugin/event_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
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

}  // namespace
}  // namespace sdk::plugin
