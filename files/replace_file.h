// Replacing a file's contents in one step: the new contents go to a new file
// beside it, which then takes its place, so that a failed or interrupted
// write leaves the old contents whole.
#pragma once

#include "platform/platform.h"

// `path` must name an existing file that may be written: not read-only, not
// a directory, not held open elsewhere. Returns `count` once the file holds
// exactly the `count` bytes of `data`; 0 when anything failed, the file then
// as it was and the new file gone. Its attributes stay (read-only aside,
// which refuses). A count of 0 returns 0 at once.
DWORD ReplaceWholeFile(const char* path, const void* data, DWORD count);
