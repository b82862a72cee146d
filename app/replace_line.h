// Line replacement: one line of a text file exchanged for a new text. Lines
// are separated by LF alone (CR is an ordinary byte): line 1 starts at the
// first byte, line k right after the (k-1)-th LF. Also the two steps every
// rewrite of a held file by line edits takes: its read, and its write.
#pragma once

#include "app/line_edits.h"
#include "patchlib/files/replace_file.h"
#include "patchlib/platform/platform.h"

// Rewrites the file at `path` with line `lineNumber` (0 counts as 1)
// replaced by `text`, up to its NUL and with no line end added; a number
// beyond the last line appends the text behind the file's last byte.
// Returns 1 once the new contents have replaced the file. 0 when the file
// cannot be read or is empty (after appending the NotReadRecord) or cannot
// be written (no record; the file stays as it was).
int ReplaceLine(const char* path, LONG lineNumber, const char* text);

// The held file as its stamp says, in a new buffer with `room` bytes behind
// it for edits made in place; null when it is empty, too large or reads
// short, or memory is refused.
BYTE* ReadWithRoom(HeldFile* held, DWORD room);

// Makes the `count` edits on `contents` (the held file as read by
// ReadWithRoom with `room`; taken, and released here; may be null) and puts
// the result in the file's place. A change by a program that takes no lock
// before the move is read again and the edits made on it, a few times.
// Lets go of the hold; true once the file holds the edited contents.
bool ReplaceWithEdits(HeldFile* held, BYTE* contents, const LineEdit* edits, DWORD count,
                      DWORD room);
