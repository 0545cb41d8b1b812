#pragma once

#include <chrono>
#include <cstddef>

namespace sdk::openapi {

// The decoder's buffers (simdjson's parser, whose index of a document takes about four bytes per
// byte of it, and the copy of a document decoded from text held elsewhere) are pooled: each
// decode takes a set no other decode is using and gives it back when done, so a run of large
// answers, on one thread or several, maps them once. A set grown past 64 KiB is let go of once
// no answer that large has come to it for this long. After an answer of a MiB or more, the heap
// its read frees is given back to the system as well (core::watchFreedHeap).
inline constexpr std::chrono::milliseconds kDecodeBuffersIdle{2000};

// The bytes the sets no decode is using hold.
size_t idleDecodeCapacity();

// How long a set grown past the usual size waits for another large answer; zero lets go of it
// as soon as its decode ends. Tests and benches change it.
void setDecodeBuffersIdle(std::chrono::milliseconds idle);

}  // namespace sdk::openapi
