/*
 * Keeps one lock per machine id in a shared table, created on first use and erased once its count
 * returns to zero.
 */
#include "drelm/vm_lock.h"

namespace drelm {

std::mutex locksMutex;
std::map<int64_t, std::shared_ptr<MachineLock>> vmLocks;
std::map<int64_t, int64_t> vmLockCounts;

void GetLock(int64_t id) {
  std::shared_ptr<MachineLock> lock;
  {
    std::lock_guard table(locksMutex);
    auto& slot = vmLocks[id];
    if (!slot) {
      slot = std::make_shared<MachineLock>();
      vmLockCounts[id] = 0;
    }
    // Counted before the wait, so a release meanwhile cannot erase the entry this task waits on.
    ++vmLockCounts[id];
    lock = slot;
  }
  std::unique_lock l(lock->m);
  lock->cv.wait(l, [&] { return !lock->held; });
  lock->held = true;
}

void ReleaseLock(int64_t id) {
  std::lock_guard table(locksMutex);
  auto it = vmLocks.find(id);
  // Releasing a lock nobody holds or waits for changes nothing.
  if (it == vmLocks.end()) return;
  {
    std::lock_guard l(it->second->m);
    it->second->held = false;
  }
  it->second->cv.notify_one();
  // With a holder and one waiter, 2 drops to 1 and the entry stays.
  if (--vmLockCounts[id] == 0) {
    vmLockCounts.erase(id);
    vmLocks.erase(it);
  }
}

}  // namespace drelm
