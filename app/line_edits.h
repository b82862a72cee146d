// Line arithmetic of a text file: lines are separated by LF alone (CR is an
// ordinary byte); line 1 starts at the first byte, line k right after the
// (k-1)-th LF. Replacing line k puts a text in place of its bytes through
// its LF; a k beyond the last line puts the text behind the file's last
// byte. Edits apply in order, each to the result of those before it.
#pragma once

#include "patchlib/files/replace_file.h"
#include "patchlib/platform/platform.h"

struct LineEdit {
  LONG lineNumber;  // 0 or less counts as 1
  const BYTE* text;
  DWORD length;
};

// Whether `text` is exactly one line: it ends in its only LF. Only such
// texts keep the line numbers of the lines after them.
bool IsOneLine(const BYTE* text, DWORD length);

// The room the edited contents can need: size + the texts' lengths, or 0
// when that does not fit 32 bits.
DWORD EditedRoom(DWORD size, const LineEdit* edits, DWORD count);

// Applies the `count` edits in order to the contents in `buffer` (`size`
// bytes, at least 1; room for EditedRoom bytes), in place and in one pass
// over them. Either count is 1, or every text IsOneLine; no text lies in
// the buffer. Returns the new length; 0 when memory for the edits' order
// was refused.
DWORD ApplyLineEdits(BYTE* buffer, DWORD size, const LineEdit* edits, DWORD count);

// Bytes of a source that is read a window at a time: `length` bytes of it
// from `start` on.
struct SourceWindow {
  const BYTE* bytes;
  DWORD start;
  DWORD length;
};
// A source of `size` bytes (at least 1): `read` puts a window holding the
// byte at `start` into `window` (it may reuse the window's memory), or
// fails.
struct EditSource {
  bool (*read)(void* context, DWORD start, SourceWindow* window);
  void* context;
  DWORD size;
};

// The `count` edits, as ApplyLineEdits makes them, laid out as the pieces of
// the final contents, in order: the source's kept spans and the texts, none
// empty, into `pieces` (room for 2 * count + 1), the final length into
// `length`. Reads the source once, from its start up to the last edited
// line, and its last byte. Returns the number of pieces; 0 when memory was
// refused or the source could not be read.
DWORD LayOutLineEdits(const EditSource* source, const LineEdit* edits, DWORD count,
                      ContentPiece* pieces, DWORD* length);
