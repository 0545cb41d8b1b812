#pragma once
// The process's heap: how much freed memory it keeps for the next large answer, and giving the
// rest back to the system once large answers are let go.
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

}  // namespace sdk::core
