// Named mutexes that every process of the user sees: lock files in a
// folder of the user's own.
#pragma once

#include "win32_over_posix/types.h"

// A handle for the mutex `name`; the last error is ERROR_ALREADY_EXISTS when
// another handle (of any process, this one included) holds the name, else
// ERROR_SUCCESS. The name lives as long as a handle to it. An empty or null
// name gives an unnamed mutex. "Local\x" is "x"; "Global\x" is a name of
// its own; any other backslash fails with ERROR_PATH_NOT_FOUND, a name whose
// encoded form passes 250 bytes with ERROR_FILENAME_EXCED_RANGE. The mutex
// is never waited on: `initialOwner` changes nothing.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
