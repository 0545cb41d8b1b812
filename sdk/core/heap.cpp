#include "sdk/core/heap.h"

#include <mutex>
#include <system_error>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sdk::core {

void returnFreedHeap() {
#if defined(__GLIBC__)
  // Every arena's free pages go back (madvise), the main heap's top but the pad is unmapped.
  malloc_trim(kKeptFreedHeap);
#endif
}

#if defined(__GLIBC__)
namespace {
using Clock = std::chrono::steady_clock;

struct HeapWatch {
  std::mutex mu;
  Clock::time_point until{};
  bool watching = false;

  void run() {
    std::unique_lock lock(mu);
    while (Clock::now() < until) {
      lock.unlock();
      std::this_thread::sleep_for(kFreedHeapWatchEvery);
      returnFreedHeap();
      lock.lock();
    }
    watching = false;
  }
};

// Never destroyed: the thread may still be waiting when the process exits.
HeapWatch& heapWatch() {
  static auto* watch = new HeapWatch;
  return *watch;
}
}  // namespace

void watchFreedHeap() {
  HeapWatch& w = heapWatch();
  std::lock_guard lock(w.mu);
  w.until = Clock::now() + kFreedHeapWatch;
  if (w.watching) return;
  try {
    std::thread([&w] { w.run(); }).detach();
    w.watching = true;
  } catch (const std::system_error&) {
    // No thread now: the next large answer tries again; the heap stays meanwhile.
  }
}
#else
void watchFreedHeap() {}
#endif

}  // namespace sdk::core
