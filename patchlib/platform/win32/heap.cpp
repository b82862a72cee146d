#include "patchlib/platform/heap.h"

void KeepFreedHeapMemory(void) {}

void PreferLargePages(void*, size_t) {}
