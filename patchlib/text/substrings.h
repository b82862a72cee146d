// Index searches in a text (a pattern, a pattern with ASCII letters in
// either case, a byte), two edits of a caller's buffer, and the removal of
// components that a following parent reference ("\..") cancels. The
// searches compare single bytes: a match may begin at a trail byte.
#pragma once

#include "patchlib/platform/platform.h"

// The index of the first occurrence of `pattern` in `text`, or -1. An empty
// pattern is found at 0.
int FindString(const char* text, const char* pattern);
// As FindString, 'A'-'Z' and 'a'-'z' matching either case; every other byte
// only itself.
int FindStringNoCase(const char* text, const char* pattern);
// The index of the first `ch` before the terminator, or -1 (always for 0).
int FindChar(const char* text, char ch);

// Appends '\' unless the last byte is one (a trail byte 0x5C counts as
// one). `path` has room for strlen(path) + 2 bytes. An empty path stays
// empty.
void EnsureTrailingBackslash(char* path);
// Inserts `count` bytes of `source` at `position` of the `size`-byte
// `buffer`, shifting everything behind it (terminator and slack alike) to
// the right; bytes pushed past the end are lost, and only what fits is
// inserted. No terminator is added. Nothing happens for a negative position
// or count, or a position at or past `size`. `source` lies outside `buffer`.
void InsertBytes(int position, char* buffer, int size, const char* source, int count);
// Removes from `path` each component that a following "\.." cancels, with
// the four bytes of that reference (the byte after the dots is dropped,
// whatever it is); leading "..\" groups are kept and a double-byte
// character is never taken apart. One call leaves the component start where
// a removal happened, so a caller wanting the shortest form repeats it
// until it gives 0. 1 when the path changed, else 0.
int CollapseParentRefs(char* path);
