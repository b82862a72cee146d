// Replacing a file's contents in one step: the new contents go to a new file
// beside it, which then takes its place, so that a failed or interrupted
// write leaves the old contents whole.
#pragma once

#include "platform/platform.h"

// `path` must name an existing file that may be written: not read-only, not
// a directory, not held open elsewhere. Returns `count` once the file holds
// exactly the `count` bytes of `data`; 0 when anything failed, the file then
// as it was and the new file gone. Its attributes stay (read-only aside,
// which refuses). A count of 0 returns 0 at once. The one exception to "as
// it was": where the platform must rewrite the file in place and that fails
// midway (see platform/file_replacement.h), the result is 0 and the new file
// stays beside it with the complete new contents.
DWORD ReplaceWholeFile(const char* path, const void* data, DWORD count);
