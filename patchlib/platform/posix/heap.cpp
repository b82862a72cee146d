// The ordinary heap's tuning. POSIX (glibc) calls only.
#include "patchlib/platform/heap.h"

#include <limits.h>
#include <malloc.h>

void KeepFreedHeapMemory(void) {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
}
