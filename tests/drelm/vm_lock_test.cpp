#include "drelm/vm_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

size_t tableSize() {
  std::lock_guard l(drelm::locksMutex);
  EXPECT_EQ(drelm::vmLocks.size(), drelm::vmLockCounts.size());
  return drelm::vmLocks.size();
}

// Runs tasks on the given machine ids at once; returns the most that were inside at one time.
int maxConcurrent(const std::vector<int64_t>& ids) {
  std::atomic<int> inside{0}, most{0};
  std::vector<std::thread> tasks;
  for (int64_t id : ids) {
    tasks.emplace_back([&, id] {
      drelm::GetLock(id);
      int now = ++inside;
      for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      --inside;
      drelm::ReleaseLock(id);
    });
  }
  for (auto& t : tasks) t.join();
  return most;
}

TEST(VMLock, SameMachineRunsOneAtATime) {
  EXPECT_EQ(maxConcurrent({7, 7, 7, 7}), 1);
  EXPECT_EQ(tableSize(), 0u);
}

TEST(VMLock, DisksWithoutAMachineShareIdZero) {
  EXPECT_EQ(maxConcurrent({0, 0, 0}), 1);
  EXPECT_EQ(tableSize(), 0u);
}

TEST(VMLock, DifferentMachinesRunTogether) {
  // Every task holds its lock until all are inside: only possible when none waits for another.
  constexpr int kTasks = 4;
  std::atomic<int> inside{0};
  std::atomic<bool> together{true};
  std::vector<std::thread> tasks;
  for (int64_t id = 1; id <= kTasks; ++id) {
    tasks.emplace_back([&, id] {
      drelm::GetLock(id);
      ++inside;
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (inside < kTasks && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      if (inside < kTasks) together = false;
      drelm::ReleaseLock(id);
    });
  }
  for (auto& t : tasks) t.join();
  EXPECT_TRUE(together);
  EXPECT_EQ(tableSize(), 0u);
}

TEST(VMLock, CountsIncludeWaiters) {
  drelm::GetLock(5);
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    drelm::GetLock(5);
    got = true;
    drelm::ReleaseLock(5);
  });
  // The bound only ends a hang: the waiter may start late on a loaded machine.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       std::chrono::steady_clock::now() < until;) {
    {
      std::lock_guard l(drelm::locksMutex);
      if (drelm::vmLockCounts[5] == 2) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  {
    std::lock_guard l(drelm::locksMutex);
    EXPECT_EQ(drelm::vmLockCounts.at(5), 2);
  }
  EXPECT_FALSE(got);
  // The waiter keeps the entry alive across this release and finds the same lock.
  drelm::ReleaseLock(5);
  waiter.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(tableSize(), 0u);
}

TEST(VMLock, ReleasingAnUnknownIdChangesNothing) {
  drelm::ReleaseLock(99);
  EXPECT_EQ(tableSize(), 0u);
}

}  // namespace
