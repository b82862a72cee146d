// Paths: the reading of a Windows name, and the C runtime's path splitting.
#pragma once

#include "win32_over_posix/types.h"

#include <errno.h>
#include <stddef.h>

typedef int errno_t;

#define _MAX_PATH 260
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256

// `name` read as path_names.cpp says (its trailing dots and blanks kept),
// made full against the working directory, in POSIX form: "/" and the
// components, a trailing '/' when the name ends in a separator. Pure text: nothing need exist, and the
// characters Windows refuses in a file name pass. Returns the length without
// NUL once it is in `buffer`; the size needed with NUL (buffer untouched)
// when `size` is too small or `buffer` null; 0 for a null, empty or blank
// name (the last error left as it was), and 0 with the last error set for
// one on a drive other than C:. `filePart`, when not null,
// receives the last component in `buffer`, or null when the path ends in '/'.
DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart);

// Splits `path` into drive ("X:"), directory (through the last '\' or '/',
// double-byte aware), base name and extension (from the last '.' after the
// directory). Any part may be null with size 0. A part that does not fit its
// size gives ERANGE with every part empty; a null path gives EINVAL.
errno_t _splitpath_s(const char* path, char* drive, size_t driveSize, char* dir,
                     size_t dirSize, char* fname, size_t fnameSize, char* ext,
                     size_t extSize);
