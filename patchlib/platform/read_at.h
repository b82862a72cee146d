// Reading a file at a place of its own, whatever its handle's file pointer
// says: the one read a held file needs, wherever in it.
#pragma once

#include "patchlib/platform/platform.h"

// Reads up to `count` bytes of `file` (open for reading) from `start` on
// into `buffer`, fewer where the file ends first, their count in `done`:
// TRUE, also for a start at or past the end (0 bytes). The handle's file
// pointer is left where the platform leaves it: on POSIX where it was (one
// positioned read), on Windows past the bytes read.
BOOL ReadFileAt(HANDLE file, ULONGLONG start, void* buffer, DWORD count, DWORD* done);
