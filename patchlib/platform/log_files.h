// Opening a log to append to, where another user may have put something in
// its place: a log is only ever a regular file reached by its own name.
#pragma once

#include "patchlib/platform/platform.h"

// Opens the log `path` for reading and writing, sharing nothing, at its
// start. With OPEN_ALWAYS it is made when missing: on POSIX readable and
// writable by its owner, and by others no more than the file `model` is
// (null: as any new file), on Windows with its folder's security;
// OPEN_EXISTING makes nothing.
// Refused (ERROR_ACCESS_DENIED): a symbolic link or other reparse point in
// its last component, which is never followed; anything that is no regular
// file; a read-only file; and on POSIX, in a sticky folder that every user
// may write, an existing file of someone other than the runner and the
// folder's owner, or one with other hard links. INVALID_HANDLE_VALUE with
// the last error set when it cannot be opened so.
HANDLE OpenLogFile(const char* path, DWORD disposition, const char* model);
