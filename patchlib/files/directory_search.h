// Directory search and single file-system calls: a thin layer over the
// platform's. Every result is 1/nonzero for success and 0 for failure; the
// platform's last error is never read.
#pragma once

#include "patchlib/platform/platform.h"

// One search result. Each FindFirst or FindNext overwrites it; a failed one
// leaves it as it was.
struct FindRecord {
  DWORD attributes;  // FILE_ATTRIBUTE_* bits as the platform reports them
  DWORD sizeLow;     // the low 32 bits of the size
  char name[256];    // the entry's own name, NUL-terminated
};

// Searches with `pattern` (wildcards in its last component; "dir\*.*" gives
// every entry, the one-dot and two-dot ones included). Stores the platform's
// handle in `*search` whatever it is; 1 with the first entry, 0 when nothing
// matches or the search cannot start (nothing is then open). A search that
// returned 1 stays open until FindEnd, even after FindNext returned 0.
int FindFirst(const char* pattern, HANDLE* search, FindRecord* record);
int FindNext(HANDLE search, FindRecord* record);
BOOL FindEnd(HANDLE search);

// Creates the last component only: 0 when it exists, its parent is missing,
// or anything else fails.
BOOL MakeDirectory(const char* path);
// Removes an empty directory; 0 for one that still holds entries.
BOOL RemoveDirectoryByName(const char* path);

// Sets the destination's attributes to the source's, edited by `mask`: four
// 4-bit fields, lowest first, for archive, system, hidden and read-only
// (hexadecimal reads read-only, hidden, system, archive); 0 clears, 1 sets,
// 2-15 keeps the source's. 0x2222 copies them, 0x0000 clears all four,
// 0x1111 sets all four. 0 when the source's cannot be read (the destination
// is then untouched) or the platform refuses them.
BOOL CopyFileAttributes(const char* source, const char* destination, DWORD mask);

// The platform's drive-type code for the root "X:\" of `letter`, as given.
UINT GetDriveTypeByLetter(char letter);
// Replaces the error mode with one that shows no critical-error box and no
// box for a file that cannot be found; the previous mode.
UINT SetQuietErrorMode();
