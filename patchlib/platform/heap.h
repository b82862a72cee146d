// The ordinary heap (operator new and delete, malloc and free).
#pragma once

// Asks the heap to keep memory that is freed for the requests that follow,
// instead of handing it back to the system, which gives it back zeroed page
// by page: for a program that takes and frees large buffers over and over.
// Windows' heap decides that for itself; there this does nothing.
void KeepFreedHeapMemory(void);

