// Line arithmetic of a text file: lines are separated by LF alone (CR is an
// ordinary byte); line 1 starts at the first byte, line k right after the
// (k-1)-th LF. Replacing line k puts a text in place of its bytes through
// its LF; a k beyond the last line puts the text behind the file's last
// byte. Edits apply in order, each to the result of those before it.
#pragma once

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

// Applies the `count` edits in order, each to the result of those before
// it, to the contents in `buffer` (`size` bytes, at least 1; room for
// EditedRoom bytes), in place: each run of edits whose texts are one line
// in one pass over the contents, any other text alone. No text lies in the
// buffer. Returns the new length; 0 when memory for the edits' order was
// refused.
DWORD ApplyLineEdits(BYTE* buffer, DWORD size, const LineEdit* edits, DWORD count);
