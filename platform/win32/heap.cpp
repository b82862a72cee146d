/*
 * Does nothing on this platform, so calling it has no effect.
 */
#include "platform/heap.h"

void KeepFreedHeapMemory(void) {}
