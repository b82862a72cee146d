// The ordinary heap (operator new and delete, malloc and free).
#pragma once

#include <stddef.h>

// Asks the heap to keep memory that is freed for the requests that follow,
// instead of handing it back to the system, which gives it back zeroed page
// by page: for a program that takes and frees large buffers over and over.
// Windows' heap decides that for itself; there this does nothing.
void KeepFreedHeapMemory(void);

// Asks the system to back the pages of `buffer`, about to be filled whole,
// with large pages where it can: it faults them in and zeroes them many
// times faster than small ones. Only worth it for buffers of megabytes.
// Nothing about the buffer changes, and a refusal goes unnoticed. Windows'
// large pages need a privilege that a user's program lacks: there this
// does nothing.
void PreferLargePages(void* buffer, size_t size);
