/*
 * Leaves the heap as it is: on Windows the call does nothing.
 */
#include "patchlib/platform/heap.h"

void KeepFreedHeapMemory(void) {}
