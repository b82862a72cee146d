// Splitting and joining paths: drive ("C:"), directory (with its trailing
// separator), base name and extension (with its dot). Double-byte aware: a
// second byte 0x5C is no separator. A part that would not fit its buffer is
// refused (result 0, outputs empty), never cut to name something else.
#pragma once

#include "patchlib/platform/platform.h"

// Buffers: drive 3 bytes, directory, base name and extension 256 each; any
// may be null. 1, or 0 for a path over 259 bytes or a part that does not fit.
int SplitPath(const char* path, char* drive, char* directory, char* baseName, char* extension);

// Joins into `path` (260 bytes): drive letter and ':', the directory with a
// '\' added unless it ends in '\' or '/', the base name, and the extension
// with a '.' added unless it has one. Any part may be null or empty.
// 1, or 0 (and an empty path) when the result would exceed 259 bytes.
int MakePath(char* path, const char* drive, const char* directory, const char* baseName,
             const char* extension);

// Scans by whole characters: a lead byte goes with the byte after it, so a
// second byte 0x5C is never taken for a separator.
// Where the character after the one at `i` starts (`text[i]` not NUL).
size_t NextCharacter(const char* text, size_t i);
// Where the last character of `text` starts (so a double-byte one is never
// '\' or '/'); `text` itself when it is empty.
const char* LastCharacter(const char* text);
