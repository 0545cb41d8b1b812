#pragma once
// The process's heap: how much freed memory it keeps for the next large answer, and giving the
// rest back to the system once large answers are let go.
#include <chrono>
#include <cstddef>

namespace sdk::core {

// Freed heap kept for the next answer: mapping and faulting in anew what a large answer decodes
// into cost more than the decode, so this much stays; more would stay resident for the rest of
// the run.
inline constexpr size_t kKeptFreedHeap = size_t{64} << 20;

// Has the allocator keep up to kKeptFreedHeap of freed heap at the top of each of its heaps
// instead of handing it back at once. Called once, at the start of the process.
void keepFreedHeapTops();

// Gives the freed heap back to the system but kKeptFreedHeap of the main heap's top: of every
// arena what lies below memory still in use (the records of a large answer, the values made of
// them), which the allocator never hands back by itself. Takes a few milliseconds after a large
// answer and holds the allocator meanwhile: for a thread that waits anyway. Does nothing where
// the allocator has no such call.
void returnFreedHeap();

// Large calls keep the tops of the allocator's heaps while any of them runs: each begins with
// holdHeapTops (before it has made much) and ends with letGoOfHeapTops. Once the last of them
// has ended, the allocator trims any top past kLooseHeapTop by itself as memory is freed, what
// the calls hand back included (freed once sent); the next large call keeps them again.
// letGoOfHeapTops also trims the top of the arena this thread allocates from, as far as nothing
// still in use lies above what was freed. Without them each thread arena kept up to
// kKeptFreedHeap for good: glibc's malloc_trim leaves arenas' tops alone. Reads of a few MB one
// after another fault a little of their heap in again (about 3% of such a read's CPU). Both do
// nothing unless keepFreedHeapTops ran.
inline constexpr size_t kLooseHeapTop = size_t{4} << 20;
void holdHeapTops();
void letGoOfHeapTops();

// How long after the last large answer was decoded or the last large call ended a thread of its
// own starts giving the freed heap back (returnFreedHeap), how often, and until when.
inline constexpr std::chrono::milliseconds kFreedHeapWatchEvery{2000};
inline constexpr std::chrono::seconds kFreedHeapWatch{30};

// Says a large answer or call is being let go of: once none has come for kFreedHeapWatchEvery,
// the freed heap goes back, and again each time as long passes, until kFreedHeapWatch after the
// last; however long after its decode a call ends. Never waits on the allocator.
void watchFreedHeap();

}  // namespace sdk::core
