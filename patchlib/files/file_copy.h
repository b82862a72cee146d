// Whole-file copies and the creation of every directory along a path.
// Paths are built in 260-byte buffers; a path that would exceed 259 bytes
// is refused (nothing done for it), never cut to name something else.
#pragma once

#include "patchlib/platform/platform.h"

// Joins `first`, `second` and `third` (any may be empty) into `path` (260
// bytes): 1, or 0 with `path` empty when the result would exceed 259 bytes.
// `first` may be `path` itself; the other two must not lie in it.
int JoinPathText(char* path, const char* first, const char* second, const char* third);

// Copies the source whole (read with one request, written with one) to the
// destination; a destination ending in '\' names a directory, and the
// source's base name and extension are put behind it. The bytes copied, or
// 0: an empty source (its empty copy is made, truncating what was there),
// an unreadable source (the destination is left alone), or a failed write
// (which may leave the destination truncated or partly written).
DWORD CopyFileToPath(const char* source, const char* destination);
// CopyFileToPath, then CopyFileAttributes (see directory_search.h) from the
// source to the written path with `mask`, whatever the copy gave; the
// copy's result.
DWORD CopyFileWithAttributes(const char* source, const char* destination, DWORD mask);

// Creates the directories of the directory part of the file path `path`,
// outermost first, each from its parent (D:\x\y\f.txt: D:\x, then D:\x\y).
// The text before the first separator is never created by itself. Existing
// directories do no harm; always 1.
int MakeDirectories(const char* path);
