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

// Gives the freed heap back to the system but kKeptFreedHeap of it. The allocator hands back
// only the top of a heap by itself, so memory freed below memory still in use (the records of a
// large answer, the values made of them) stays resident otherwise. Takes a few milliseconds
// after a large answer and holds the allocator meanwhile: for a thread that waits anyway. Does
// nothing where the allocator has no such call.
void returnFreedHeap();

// How often, and for how long after the last large answer was decoded or the last large call
// ended, a thread of its own gives the freed heap back (returnFreedHeap).
inline constexpr std::chrono::milliseconds kFreedHeapWatchEvery{2000};
inline constexpr std::chrono::seconds kFreedHeapWatch{30};

// Says a large answer or call is being let go of: the heap it frees goes back to the system
// within kFreedHeapWatchEvery of being freed, however long after the decode the call ends, and
// a run of such answers keeps kKeptFreedHeap between them. Never waits on the allocator.
void watchFreedHeap();

}  // namespace sdk::core
