// A dry run's account of what a run would change: a unified diff, one
// target at a time, with no lines of context, its names a/NAME and b/NAME
// as the Listing writes them (with '/' for '\'), so that `patch -p1` in
// the Listing's folder makes the tree the run would make. On POSIX it goes
// to standard output; the Windows tool, which has none, writes it to a file.
#pragma once

#include "patchlib/platform/platform.h"

struct DiffOutput {
  HANDLE file;   // the diff's file; INVALID_HANDLE_VALUE on the command line
  bool written;  // every byte so far went out
};

// The diff's output: the command line where the platform answers there
// and `toFile` is not asked, else a new file at `path` (one there before is
// taken away first, never written through). False when that cannot be made.
bool StartDiff(DiffOutput* output, const char* path, bool toFile);
// The lines by which `now` (`nowSize` bytes) differs from `old`, compared
// line by line at the same numbers (the run's edits keep line numbers; only
// its last lines may come or go), under the target's `name`.
void WriteDiff(DiffOutput* output, const char* name, DWORD nameLength, const BYTE* old,
               DWORD oldSize, const BYTE* now, DWORD nowSize);
void EndDiff(DiffOutput* output);
