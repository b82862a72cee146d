// Line replacement: one line of a text file exchanged for a new text. Lines
// are separated by LF alone (CR is an ordinary byte): line 1 starts at the
// first byte, line k right after the (k-1)-th LF. Also the two steps every
// rewrite of a held file by line edits takes: its read, and its write.
#pragma once

#include "app/line_edits.h"
#include "app/records.h"
#include "patchlib/files/replace_contents.h"
#include "patchlib/platform/platform.h"

// Rewrites the file at `path` with line `lineNumber` (0 counts as 1)
// replaced by `text`, up to its NUL and with no line end added; a number
// beyond the last line appends the text behind the file's last byte.
// Returns 1 once the new contents have replaced the file. 0 when the file
// cannot be read or is empty (after appending the NotReadRecord) or cannot
// be written (no record; the file stays as it was). When `exact`, the text
// ends in CR LF that is not put in: the line keeps its own end.
int ReplaceLine(const char* path, LONG lineNumber, const char* text, bool exact = false);
// The logs ReplaceLine's NotReadRecord goes to (null: none), for as long
// as they live.
void SetReplaceLineLogs(RunLogs* logs);
// ReplaceLine with its NotReadRecord going to `logs` (null: none).
int ReplaceLineLoggedTo(RunLogs* logs, const char* path, LONG lineNumber, const char* text,
                        bool exact);

// A held file as read for line edits. One of kLeftInFileBytes or more
// (the tool's size; tests may give a smaller one) stays in the file: it is
// read a slice of a quarter of that size at a time as far as its last
// edited line, each slice's kept lines written to the new file with the
// texts before the next is read, and the rest of the file copied behind
// them; no memory of its size is taken, so it may be of any size, 4 GiB
// and more too. A smaller one is read whole, with room behind it, and
// edited in place: one write.
const DWORD kLeftInFileBytes = 4u << 20;
struct HeldContents {
  BYTE* buffer;      // the whole file and the room; null for a file that stays in the file
  DWORD leftInFile;  // the size from which a file stays there
};

// Whether a file stamped so can take edits of `room` bytes: it is not
// empty, and it stays in its file or its size and the room fit 32 bits.
bool IsEditableSize(const FileStamp* stamp, DWORD room, DWORD leftInFile);

// The held file as its stamp says, with `room` bytes for edits, read whole
// when smaller than `leftInFile`: false when its size is not editable
// (IsEditableSize), it reads short, or memory is refused.
bool ReadWithRoom(HeldFile* held, DWORD room, DWORD leftInFile, HeldContents* contents);
void ReleaseContents(HeldContents* contents);

// Makes the `count` edits on `contents` (read by ReadWithRoom with room for
// their texts; taken, and released here) and writes the result beside the
// held file into the batch, as AddToBatch: false when nothing could be
// written, and the hold is then let go.
bool AddEditsToBatch(ReplacementBatch* batch, HeldFile* held, HeldContents* contents,
                     const LineEdit* edits, DWORD count);

// Makes the `count` edits on `contents` (read by ReadWithRoom with `room`;
// taken, and released here) and puts the result in the
// file's place. A change by a program that takes no lock before the move is
// read again and the edits made on it, a few times. Lets go of the hold;
// true once the file holds the edited contents.
bool ReplaceWithEdits(HeldFile* held, HeldContents* contents, const LineEdit* edits, DWORD count,
                      DWORD room);
