// Splitting and joining paths: drive ("C:"), directory (with its trailing
// separator), base name and extension (with its dot). Double-byte aware: a
// second byte 0x5C is no separator. A part that would not fit its buffer is
// refused (result 0, outputs empty), never cut to name something else.
#pragma once

#include "platform/platform.h"

// Buffers: drive 3 bytes, directory, base name and extension 256 each; any
// may be null. 1, or 0 for a path over 259 bytes or a part that does not fit.
int SplitPath(const char* path, char* drive, char* directory, char* baseName, char* extension);

// Joins into `path` (260 bytes): drive letter and ':', the directory with a
// '\' added unless it ends in '\' or '/', the base name, and the extension
// with a '.' added unless it has one. Any part may be null or empty.
// 1, or 0 (and an empty path) when the result would exceed 259 bytes.
int MakePath(char* path, const char* drive, const char* directory, const char* baseName,
             const char* extension);
