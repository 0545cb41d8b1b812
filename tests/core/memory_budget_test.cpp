#include "sdk/core/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace {

using sdk::core::Context;
using sdk::core::MemoryAccount;
using sdk::core::MemoryBudget;
using sdk::core::MemoryCapPassed;

constexpr size_t kMiB = size_t{1} << 20;

// Blocks until n charges wait for room; the bound only ends a hang.
bool waitForWaiters(const MemoryBudget& budget, size_t n) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (budget.waiting() < n) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(MemoryBudget, AnAccountHoldsHalfTheBudgetAtMostAndGivesAllBackAtItsEnd) {
  MemoryBudget budget(16 * kMiB);
  {
    MemoryAccount account(budget, Context::background());
    EXPECT_EQ(account.cap(), 8 * kMiB);
    EXPECT_TRUE(account.charge(3 * kMiB + 5));
    EXPECT_TRUE(account.charge(4 * kMiB));
    EXPECT_EQ(account.held(), 7 * kMiB + 5);
    // Past the cap: refused at once, nothing counted, with the budget's text.
    EXPECT_FALSE(account.charge(kMiB));
    EXPECT_EQ(account.held(), 7 * kMiB + 5);
    ASSERT_TRUE(account.failure());
    EXPECT_NE(sdk::core::errorAs<MemoryCapPassed>(*account.failure()), nullptr);
    EXPECT_EQ(account.failure()->text(),
              "what the answer makes in memory would pass 8388608 bytes (8 MiB)");
    EXPECT_FALSE(account.charge(SIZE_MAX));
    // What is given back can be charged again.
    account.release(4 * kMiB);
    EXPECT_TRUE(account.charge(kMiB));
    EXPECT_LE(budget.held(), 8 * kMiB);
  }
  EXPECT_EQ(budget.held(), 0u);
}

// The oldest account never waits; a younger one that does not fit in the other half waits
// until the older one gives memory back, or until its own context ends.
TEST(MemoryBudget, AYoungerAccountWaitsForRoomWithinItsContext) {
  MemoryBudget budget(16 * kMiB);
  auto oldest = std::make_unique<MemoryAccount>(budget, Context::background());
  MemoryAccount second(budget, Context::background());
  ASSERT_TRUE(second.charge(8 * kMiB));   // the other half, whole
  ASSERT_TRUE(oldest->charge(8 * kMiB));  // the oldest's half, without waiting
  EXPECT_EQ(budget.held(), 16 * kMiB);

  auto [ctx, cancel] = Context::withCancel(Context::background());
  MemoryAccount third(budget, ctx);
  std::atomic<int> thirdGot{-1};
  std::thread t([&] { thirdGot = third.charge(kMiB) ? 1 : 0; });
  ASSERT_TRUE(waitForWaiters(budget, 1));
  cancel();
  t.join();
  EXPECT_EQ(thirdGot, 0);
  ASSERT_TRUE(third.failure());
  EXPECT_EQ(third.failure()->text(), "waiting for memory other calls hold: context canceled");
  EXPECT_TRUE(sdk::core::isCanceled(*third.failure()));

  // A fourth waits while the oldest holds its half; once the oldest ends, the second is the
  // oldest, and the other half is the fourth's to share.
  MemoryAccount fourth(budget, Context::background());
  std::atomic<bool> fourthGot{false};
  std::thread u([&] { fourthGot = fourth.charge(2 * kMiB); });
  ASSERT_TRUE(waitForWaiters(budget, 1));
  EXPECT_FALSE(fourthGot);
  oldest.reset();
  u.join();
  EXPECT_TRUE(fourthGot);
  EXPECT_EQ(budget.waiting(), 0u);
  EXPECT_LE(budget.held(), 16 * kMiB);
}

// Many calls at once, each charging and releasing: all of them end (none waits for good), and
// what they hold together never passes the limit.
TEST(MemoryBudget, CallsAtOnceStayWithinTheLimitAndAllEnd) {
  MemoryBudget budget(64 * kMiB);
  std::atomic<size_t> most{0};
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 24; ++i) {
    threads.emplace_back([&, i] {
      std::mt19937 rng(i);
      for (int round = 0; round < 20; ++round) {
        MemoryAccount account(budget, Context::background());
        MemoryAccount::Scope scope(account);
        ASSERT_EQ(MemoryAccount::current(), &account);
        const size_t want = (rng() % 40) * kMiB / 2;
        for (size_t got = 0; got < want; got += kMiB / 4) {
          if (!MemoryAccount::current()->charge(kMiB / 4)) break;
          size_t now = budget.held(), seen = most.load();
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
          if (rng() % 4 == 0) account.release(kMiB / 8);
        }
      }
      EXPECT_EQ(MemoryAccount::current(), nullptr);
      ++done;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(done, 24);
  EXPECT_LE(most.load(), 64 * kMiB);
  EXPECT_EQ(budget.held(), 0u);
}

// An oldest call that holds next to nothing (a create polling for minutes) leaves half the
// budget idle: younger calls that each hold part of the other half and want more must not all
// wait on one another until their timeouts while the budget has room.
TEST(MemoryBudget, YoungerCallsEachHoldingPartDoNotWaitOnOneAnotherBesideAnIdleOldest) {
  struct Case {
    const char* name;
    size_t each;  // what each younger call holds before it asks for more
    size_t more;
    int calls;
  };
  const Case cases[] = {
      {"two halves of the other half", 4 * kMiB, kMiB, 2},
      {"four quarters of it", 2 * kMiB, kMiB, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBudget budget(16 * kMiB);
    MemoryAccount idleOldest(budget, Context::background());
    std::vector<std::unique_ptr<MemoryAccount>> younger;
    auto [ctx, cancel] = Context::withTimeout(Context::background(), std::chrono::seconds(3));
    for (int i = 0; i < c.calls; ++i) {
      younger.push_back(std::make_unique<MemoryAccount>(budget, ctx));
      ASSERT_TRUE(younger.back()->charge(c.each));
    }
    std::atomic<int> got{0};
    std::vector<std::thread> threads;
    for (auto& a : younger) {
      threads.emplace_back([&got, &a, &c] {
        if (a->charge(c.more)) ++got;
      });
    }
    for (auto& t : threads) t.join();
    // All of them together would fit: at least one goes on rather than all failing on a
    // deadline with half the budget unused.
    EXPECT_GE(got.load(), 1) << "held " << budget.held() << " of " << budget.limit();
    cancel();
  }
}

}  // namespace
