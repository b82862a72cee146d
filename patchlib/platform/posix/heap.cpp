// The ordinary heap's tuning. POSIX (glibc) calls only.
#include "patchlib/platform/heap.h"

#include <limits.h>
#include <malloc.h>
#include <stdint.h>
#include <sys/mman.h>

void KeepFreedHeapMemory(void) {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

// Transparent huge pages, for the whole large pages inside the buffer only:
// the advice never reaches memory the buffer does not own.
void PreferLargePages(void* buffer, size_t size) {
  const uintptr_t kLargePage = 2u << 20;
  uintptr_t first = reinterpret_cast<uintptr_t>(buffer);
  uintptr_t start = (first + kLargePage - 1) & ~(kLargePage - 1);
  uintptr_t end = (first + size) & ~(kLargePage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}
