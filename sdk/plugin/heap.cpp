#include "sdk/core/heap.h"

#include <cstddef>

#include "sdk/plugin/serve.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace sdk::plugin {

void keepFreedHeap() {
#if defined(__GLIBC__)
  // glibc hands the top of the heap back to the system whenever a free leaves more than a few
  // MiB there, and serves a block larger than its mmap threshold from a fresh mapping. A list
  // answer of a few MB decodes into tens of MiB of records that are freed once converted, so
  // every such read paid again for faulting all of that memory in (on this kind of virtual
  // machine more than the decode itself). Freed memory up to kKeptFreedHeap stays for the next
  // answer, and blocks up to the largest threshold glibc allows come from the heap; the peak
  // resident size is unchanged. What is freed below memory still in use stays whatever the
  // threshold says: the watch gives it back once large answers are let go (watchFreedHeap),
  // and a large call that ends beside others gives back its arena's top too (returnFreedHeap).
  constexpr int kHeapBlocksUpTo = 32 << 20;
  core::keepFreedHeapTops();
  mallopt(M_MMAP_THRESHOLD, kHeapBlocksUpTo);
  // glibc gives each new thread an arena of its own, up to eight per core: gRPC's threads and
  // the call threads each kept one, with freed memory the others could not reuse (1.5 MiB more
  // at the peak of an apply), and starting each thread mapped a new one. A few shared arenas
  // cost an apply at Terraform's parallelism no measurable CPU; one alone did (a third more).
  constexpr int kArenas = 4;
  mallopt(M_ARENA_MAX, kArenas);
#endif
}

}  // namespace sdk::plugin
