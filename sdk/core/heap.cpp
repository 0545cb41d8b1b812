#include "sdk/core/heap.h"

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

}  // namespace sdk::core
