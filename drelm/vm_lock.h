#pragma once
// Per-machine locks: work on one machine runs one task at a time, work on different machines
// runs side by side. A machine's entry exists only while some task holds or waits for it.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace drelm {

// A lock that any task may release (the holder's task need not be the releasing thread).
struct MachineLock {
  std::mutex m;  // guards held
  std::condition_variable cv;
  bool held = false;
};

// Guards vmLocks and vmLockCounts; never held while a task waits for a machine's lock.
extern std::mutex locksMutex;
extern std::map<int64_t, std::shared_ptr<MachineLock>> vmLocks;
// Tasks that hold or wait for each machine's lock; an id is in both tables or in neither.
extern std::map<int64_t, int64_t> vmLockCounts;

// Returns when the calling task holds the lock of machine id. Not reentrant.
void GetLock(int64_t id);
// Releases the lock of machine id, which the calling task holds.
void ReleaseLock(int64_t id);

}  // namespace drelm
