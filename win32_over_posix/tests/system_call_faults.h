// Planned faults in the POSIX layer's system calls: while a test program
// that links this runs, the layer's table counts every call and strikes
// where a test planned it.
#pragma once

#include "win32_over_posix/internal/system_calls.h"

#include <stddef.h>

// The nth call of `call` from now on (1: the next) fails with errno `error`:
// -1 or null, nothing done, except that a failing close still closes, as
// close() does when it reports an error.
void FailSystemCall(SystemCall call, int nth, int error);
// The nth read or write from now on moves at most `limit` bytes.
void ShortenSystemCall(SystemCall call, int nth, size_t limit);
// Calls of `call` made since the table was last restored.
int SystemCallCount(SystemCall call);
// Every entry back to the counting call, every planned fault dropped,
// every count back to 0.
void RestoreSystemCalls();
