// C-runtime path splitting.
#pragma once

#include <errno.h>
#include <stddef.h>

typedef int errno_t;

#define _MAX_PATH 260
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256

// Splits `path` into drive ("X:"), directory (through the last '\' or '/',
// double-byte aware), base name and extension (from the last '.' after the
// directory). Any part may be null with size 0. A part that does not fit its
// size gives ERANGE with every part empty; a null path gives EINVAL.
errno_t _splitpath_s(const char* path, char* drive, size_t driveSize, char* dir,
                     size_t dirSize, char* fname, size_t fnameSize, char* ext,
                     size_t extSize);
