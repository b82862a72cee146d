// The Listing grammar. A Listing is lines ending in CR LF or a lone LF (one
// that no CR byte stands right before; the last line may end at the end of
// the file); a PatchLine is
//   [prefix TABs] NAME '(' DIGITS ')' ':' [spaces] TEXT (CR LF | LF)
// and every other line is a mismatch. The classification of a line, the
// name and the text are scanned double-byte aware (a lead byte takes the
// byte after it, whatever it is, unless it is the Listing's last byte); all
// other scans go byte by byte. Nothing is read past the Listing's end.
#pragma once

#include "platform/platform.h"

struct ListingCursor {
  const BYTE* bytes;
  DWORD size;
  DWORD at;  // the next byte to read; the Listing is done once at >= size
  // The last classifying scan, kept for the rest of a line cut after 8192
  // bytes: from `scanFrom` it stopped at `scanStop` (a '(', a line end or
  // the end), and the digits after that '(' end at `digitsEnd`. Zero to start.
  DWORD scanFrom, scanStop, digitsEnd;
};

const DWORD kTextLimit = 8192;      // a text is cut after this many bytes
const DWORD kTextBufferSize = 8196; // 8193 bytes of text, CR LF, NUL

struct PatchLine {
  const char* name;    // the name, in the Listing
  DWORD nameLength;
  LONG lineNumber;
  char text[kTextBufferSize];  // the text, CR LF, NUL
};

// Whether the line at the cursor is a PatchLine, without moving the cursor;
// appends the TraceFile records the scan meets. For a PatchLine `*paren` is
// the position of its first '('.
int ClassifyLine(ListingCursor* cursor, DWORD* paren);

// Copies the line's text from the cursor into `text` (kTextBufferSize
// bytes), NUL-terminated: up to the line end (a CR or a lone LF) or the
// Listing's end, or 8192 bytes and more (8193 when a double-byte character
// straddles the limit). The cursor stays on the line end, at the end, or
// inside an over-long line.
void CopyLineText(ListingCursor* cursor, char* text);

// After a mismatch: on a CR, past it and the byte after it; on a lone LF,
// past it.
void SkipMismatchLineEnd(ListingCursor* cursor);

// What TakePatchLine found.
const int kPatchLineTaken = 1;
const int kPatchLineEmptyName = 0;    // ends the run; the cursor is left anywhere
const int kPatchLineNumberTooLarge = -1;  // above 2147483647: a mismatch; cursor unmoved

// Takes the PatchLine at the cursor, whose first '(' is at `paren`: drops
// the prefix (when the second or third byte is a TAB: through the first run
// of TABs), takes the name up to the '(' and the number, skips ')' ':' and
// the spaces, takes the text with CR LF put behind it, and moves past every
// CR, LF and TAB that follows. A text holding a NUL ends at it, so that its
// line end is never lost.
int TakePatchLine(ListingCursor* cursor, DWORD paren, PatchLine* line);
