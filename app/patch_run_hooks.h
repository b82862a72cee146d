// What tests and the fuzz target change in a run, which the tool never
// does: a call just before each held file's new contents are written,
// other holding limits (or a smaller size from which a target stays in its
// file), and the file a dry run's diff goes to. Not installed, and no part
// of the tool's operations.
#pragma once

#include "app/gathering.h"

#include <stddef.h>

struct PatchRunHooks {
  void (*beforeWrite)(const char* path);  // may be null
  const GatheringLimits* limits;            // null: kGatheringLimits
  const char* diffPath;  // a dry run's diff goes to this new file; null: the platform's place
};
// PatchRunAt with `hooks` (null: none): its exit status.
int PatchRunWith(const char* programPath, const char* tail, const PatchRunHooks* hooks);

// Copies `source` into `destination` (`size` bytes): whole when it does not
// open with a double quote, else the bytes after that quote up to the next
// one or the end (what follows the closing quote is ignored). 1, or 0 with
// `destination` empty when the path does not fit.
int UnquoteArgument(const char* source, char* destination, size_t size);
