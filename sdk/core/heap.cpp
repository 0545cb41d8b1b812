#include "sdk/core/heap.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sdk::core {

#if defined(__GLIBC__)
namespace {
std::atomic<bool> topsKept{false};

struct HeapTops {
  std::mutex mu;
  int holders = 0;
};

HeapTops& heapTops() {
  static auto* tops = new HeapTops;
  return *tops;
}

void setTrimThreshold(size_t bytes) { mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes)); }
}  // namespace
#endif

void keepFreedHeapTops() {
#if defined(__GLIBC__)
  setTrimThreshold(kKeptFreedHeap);
  topsKept = true;
#endif
}

void returnFreedHeap() {
#if defined(__GLIBC__)
  // Every arena's free pages go back (madvise), the main heap's top but the pad is unmapped.
  malloc_trim(kKeptFreedHeap);
#endif
}

void holdHeapTops() {
#if defined(__GLIBC__)
  if (!topsKept) return;
  HeapTops& t = heapTops();
  std::lock_guard lock(t.mu);
  if (t.holders++ == 0) setTrimThreshold(kKeptFreedHeap);
#endif
}

void letGoOfHeapTops() {
#if defined(__GLIBC__)
  if (!topsKept) return;
  HeapTops& t = heapTops();
  std::lock_guard lock(t.mu);
  const bool last = --t.holders == 0;
  // A free of a block of the arena's own past the consolidation size (64 KiB) has the
  // allocator trim that arena's top to the threshold, so one is made and freed with the
  // threshold lowered for that moment; frees on other threads meanwhile may trim theirs too.
  constexpr size_t kProbe = size_t{256} << 10;
  setTrimThreshold(size_t{1} << 20);
  void* probe = std::malloc(kProbe);
  // The pair is the point: the compiler must not drop it.
  asm volatile("" : : "r"(probe) : "memory");
  std::free(probe);
  setTrimThreshold(last ? kLooseHeapTop : kKeptFreedHeap);
#endif
}

#if defined(__GLIBC__)
namespace {
using Clock = std::chrono::steady_clock;

// Each large answer or call moves the next trim on: answers that keep coming keep the heap they
// free for the next one (a trim between them had each fault tens of MiB in again), and the trims
// start once they pause.
struct HeapWatch {
  std::mutex mu;
  Clock::time_point until{};
  Clock::time_point next{};
  bool watching = false;

  void run() {
    std::unique_lock lock(mu);
    for (;;) {
      const Clock::time_point now = Clock::now();
      if (now < next) {
        const Clock::time_point at = next;
        lock.unlock();
        std::this_thread::sleep_until(at);
        lock.lock();
        continue;
      }
      if (now >= until) break;
      next = now + kFreedHeapWatchEvery;
      lock.unlock();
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
  const Clock::time_point now = Clock::now();
  w.until = now + kFreedHeapWatch;
  w.next = now + kFreedHeapWatchEvery;
  if (w.watching) return;
  try {
    std::thread([&w] { w.run(); }).detach();
    w.watching = true;
  } catch (const std::exception&) {
    // No thread now (none to be had, or no memory for one): the next large answer tries
    // again; the heap stays meanwhile.
  }
}
#else
void watchFreedHeap() {}
#endif

}  // namespace sdk::core
