// Sharing blocks between two files: where the file system keeps one copy
// of a block for both files until either is written (copy on write), a
// range of a new file can take an old file's very blocks, neither read nor
// written, and the old file stays as it is.
#pragma once

#include "patchlib/platform/platform.h"

// The size of the blocks that `source` (open for reading) can share with
// `destination` (open for writing): a power of two, or 0 where the two do
// not lie on one file system that shares blocks. POSIX: btrfs and XFS.
// Windows: 0 (block cloning on ReFS is not used: see the README).
DWORD CloneBlockSize(HANDLE source, HANDLE destination);

// Makes the `length` bytes of `destination` from `at` on the blocks of
// `source` from `start` on. `start`, `at` and `length` are multiples of
// the block size, except that a range that runs to the source's end may
// end there. TRUE once done; FALSE where the file system refuses, and then
// the range of `destination` is to be written in full by the caller. The
// position of `destination` does not move.
BOOL CloneFileRange(HANDLE source, ULONGLONG start, HANDLE destination, ULONGLONG at,
                    ULONGLONG length);
