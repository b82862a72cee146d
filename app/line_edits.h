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
  // The text has no line end of its own: the line it sets keeps the one it
  // had (LF, CR LF, or none for an unterminated last line), and a line
  // added behind the last one takes the file's (LF when it has none),
  // before the text when the file ends without one, else after it.
  bool keepsLineEnd;
};

// A PatchLine's text (`length` bytes, the last two its CR LF) as the edit
// of its line: whole, or when `exact` without the CR LF, which is then no
// line end of the text's: the line keeps its own.
LineEdit EditOfText(LONG lineNumber, const BYTE* text, DWORD length, bool exact);

// Whether `text` is exactly one line: it ends in its only LF. Only such
// texts keep the line numbers of the lines after them.
bool IsOneLine(const BYTE* text, DWORD length);
// The same for an edit: one that keeps its line's end sets one line when
// its text holds no LF.
bool SetsOneLine(const LineEdit& edit);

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

// From the line `*line` starting at `*at` of a slice's `size` bytes on to
// line `wanted`, or to the slice's end. A line that runs on past a slice
// that is not the source's `last` is not yet passed.
void SkipLines(const BYTE* bytes, DWORD size, bool last, DWORD* at, DWORD* line, DWORD wanted);

// The memory ApplyLineEdits and LayOutLineEdits take for each edit while
// they work, with the pieces a caller of LayOutLineEdits keeps: at most
// this many bytes for each, beside a few hundred in all.
DWORD LineEditWorkBytes();

// Bytes of a source that is read a slice at a time: `length` bytes of it
// from `start` on, which lie in the file the source was first read from at
// `origin` on, or are a text's (kNoOrigin). A source that stays in its file
// may be 4 GiB or more: its positions and lengths are 64-bit, a slice (in
// memory) 32-bit.
const ULONGLONG kNoOrigin = ~0ull;
struct SourceSlice {
  const BYTE* bytes;
  ULONGLONG start;
  DWORD length;
  ULONGLONG origin;
};
// A source of `size` bytes (at least 1): `read` puts a slice holding the
// byte at `start` into `slice` (it may reuse the slice's memory), or
// fails.
struct EditSource {
  bool (*read)(void* context, ULONGLONG start, SourceSlice* slice);
  void* context;
  ULONGLONG size;
};

// Takes the final contents' first bytes as the walk over the source settles
// them, from each slice it reads before it reads the next, with where they
// lie in the file first read (kNoOrigin: a text's): false stops it.
struct EditSink {
  bool (*take)(void* context, const BYTE* bytes, ULONGLONG origin, DWORD length);
  void* context;
};
// A piece of the final contents: `length` bytes at `bytes`, or, where that
// is null, the source's own from `offset` on.
struct ContentPiece {
  const BYTE* bytes;
  ULONGLONG offset;
  ULONGLONG length;
};

// The `count` edits, as ApplyLineEdits makes them, on a source read from
// its start up to the last edited line (to its end when an edit lies beyond
// it), and its last byte: once for each run of one-line texts or other text,
// a later run reading the source through the pieces of those before it. The
// final contents' bytes up to the last run's last edited line go to `sink`
// (if any) as its walk passes them, the rest into `pieces` (room for
// 2 * count + 1; none empty; bytes of the source or of the texts),
// `*pieceCount` of them, and the final length into `length`. False when
// memory was refused, the source could not be read, the sink stopped or the
// contents came out empty.
bool LayOutLineEdits(const EditSource* source, const EditSink* sink, const LineEdit* edits,
                     DWORD count, ContentPiece* pieces, DWORD* pieceCount, ULONGLONG* length);
