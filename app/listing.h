// The Listing grammar. A Listing is lines ending in CR LF, a lone CR or a
// lone LF (one that no CR byte stands right before; the last line may end at
// the end of the file), after a UTF-8 byte-order mark or none; a PatchLine is
//   [prefix TABs] NAME '(' DIGITS ')' ':' [spaces] TEXT (CR LF | LF)
// and every other line is a mismatch, as is the rest of a line cut after
// 8192 bytes. The classification of a line, the name and the text are
// scanned double-byte aware (a lead byte takes the byte after it, unless
// that is a CR or an LF or the lead byte is the Listing's last); all other
// scans go byte by byte. Nothing is read past the Listing's end.
#pragma once

#include "patchlib/platform/platform.h"

struct ListingCursor {
  const BYTE* bytes;
  DWORD size;
  DWORD at;  // the next byte to read; the Listing is done once at >= size
  // The cursor is inside the rest of a line cut after 8192 bytes: that rest
  // is text the user wrote, so it is never taken for a PatchLine.
  bool cut;
  // The text of a PatchLine is every byte after "):" (no space skipped);
  // else the grammar above.
  bool exact;
};

// The cursor on the Listing's first line: behind a UTF-8 byte-order mark,
// which editors put before the first byte.
ListingCursor StartListing(const BYTE* bytes, DWORD size);

const DWORD kTextLimit = 8192;      // a text is cut after this many bytes
const DWORD kTextBufferSize = 8196; // 8193 bytes of text, CR LF, NUL

struct PatchLine {
  const char* name;    // the name, in the Listing
  DWORD nameLength;
  LONG lineNumber;
  char text[kTextBufferSize];  // the text, CR LF, NUL
  // Where the Listing holds the text with CR LF behind it, as `text` does
  // (a text cut by a NUL, by the limit or by another line end has no such
  // place): at `listed`, else null.
  const BYTE* listed;
};

// What the classification of a line met: the tests it passed, which the
// TraceFile records, and where a PatchLine's name ends.
struct LineClass {
  bool patchLine;
  DWORD paren;        // a PatchLine's first '('
  int gatesPassed;    // 0: no '('; else gates 0 to gatesPassed - 1 were passed
  bool digitsEnded;   // gate 1 passed and a byte follows the digits ...
  BYTE afterDigits;   // ... this one
};

// What the line at the cursor is, without moving the cursor; reads nothing
// but the Listing and writes nothing. The rest of a cut line is no
// PatchLine and is not scanned.
LineClass ClassifyLine(const ListingCursor* cursor);

// Copies the line's text from the cursor into `text` (kTextBufferSize
// bytes), NUL-terminated: up to the line end (a CR or a lone LF) or the
// Listing's end, or 8192 bytes and more (8193 when a double-byte character
// straddles the limit). The cursor stays on the line end, at the end, or
// inside an over-long line, which is then `cut`.
void CopyLineText(ListingCursor* cursor, char* text);

// After a mismatch: past a CR, and past the LF right behind it; past a lone
// LF. A byte that is no line end is never passed.
void SkipMismatchLineEnd(ListingCursor* cursor);

// What TakePatchLine found.
const int kPatchLineTaken = 1;
const int kPatchLineEmptyName = 0;    // ends the run; the cursor is left anywhere
const int kPatchLineNumberTooLarge = -1;  // above 2147483647: a mismatch; cursor unmoved

// Takes the PatchLine at the cursor, whose first '(' is at `paren`: drops
// the prefix (when the second or third byte is a TAB: through the first run
// of TABs), takes the name up to the '(' and the number, skips ')' ':' and
// the spaces, takes the text with CR LF put behind it, and moves past every
// CR, LF and TAB that follows (a cut line stays cut unless that passes its
// end). A text holding a NUL ends at it, so that its line end is never lost.
int TakePatchLine(ListingCursor* cursor, DWORD paren, PatchLine* line);
