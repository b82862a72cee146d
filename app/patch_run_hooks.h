// What tests and the fuzz target change in a run, which the tool never
// does: a call just before each held file's new contents are written, and
// other holding limits (or a smaller size from which a target stays in its
// file). Not installed, and no part of the tool's operations.
#pragma once

#include "app/gathering.h"

#include <stddef.h>

struct PatchRunHooks {
  void (*beforeWrite)(const char* path);  // may be null
  const GatheringLimits* limits;            // null: kGatheringLimits
};
// PatchRunAt with `hooks` (null: none). Always 0.
int PatchRunWith(const char* programPath, const char* tail, const PatchRunHooks* hooks);

// Copies `source` into `destination` (`size` bytes): whole when it does not
// open with a double quote, else the bytes after that quote up to the next
// one or the end (what follows the closing quote is ignored). 1, or 0 with
// `destination` empty when the path does not fit.
int UnquoteArgument(const char* source, char* destination, size_t size);
