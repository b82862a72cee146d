// Line replacement: one line of a text file exchanged for a new text. Lines
// are separated by LF alone (CR is an ordinary byte): line 1 starts at the
// first byte, line k right after the (k-1)-th LF.
#pragma once

#include "platform/platform.h"

// Rewrites the file at `path` with line `lineNumber` (0 counts as 1)
// replaced by `text`, up to its NUL and with no line end added; a number
// beyond the last line appends the text behind the file's last byte.
// Returns 1 once the new contents have replaced the file. 0 when the file
// cannot be read or is empty (after appending the NotReadRecord) or cannot
// be written (no record; the file stays as it was).
int ReplaceLine(const char* path, LONG lineNumber, const char* text);
