#include "app/listing.h"

#include <string.h>

namespace {

const LONG kLargestNumber = 2147483647;

// Whether the byte at `at` exists and is `c`.
bool IsAt(const ListingCursor* cursor, DWORD at, BYTE c) {
  return at < cursor->size && cursor->bytes[at] == c;
}

// A LF that no CR byte stands right before, so that a CR LF Listing reads
// as it always did.
bool IsLoneLineFeedAt(const ListingCursor* cursor, DWORD at) {
  return IsAt(cursor, at, '\n') && (at == 0 || cursor->bytes[at - 1] != '\r');
}

// Where a line of the Listing ends: a CR, or a lone LF.
bool IsLineEndAt(const ListingCursor* cursor, DWORD at) {
  return IsAt(cursor, at, '\r') || IsLoneLineFeedAt(cursor, at);
}

bool IsDigitAt(const ListingCursor* cursor, DWORD at) {
  return at < cursor->size && cursor->bytes[at] >= '0' && cursor->bytes[at] <= '9';
}

// The length of the character at `at`: 2 for a lead byte with a byte after
// it that is no CR or LF, else 1 (no code page has a lead byte below 0x80).
// No double-byte character ends in a line end; a lead byte right before one
// is text of another encoding (UTF-8 of a CJK character may end in one),
// and taking the line end with it would write the next line into the file.
DWORD CharacterLength(const ListingCursor* cursor, DWORD at) {
  BYTE c = cursor->bytes[at];
  if (c < 0x80 || !_ismbblead(c) || at + 1 >= cursor->size) return 1;
  BYTE next = cursor->bytes[at + 1];
  return next == '\r' || next == '\n' ? 1 : 2;
}

// Just behind the digits that follow the '(' at `paren`.
DWORD DigitsEnd(const ListingCursor* cursor, DWORD paren) {
  DWORD at = paren + 1;
  while (IsDigitAt(cursor, at)) ++at;
  return at;
}

// The first '(' or line end from the cursor, double-byte characters whole,
// or the Listing's end.
DWORD ScanStop(const ListingCursor* cursor) {
  DWORD at = cursor->at;
  while (at < cursor->size && cursor->bytes[at] != '(' && !IsLineEndAt(cursor, at))
    at += CharacterLength(cursor, at);
  return at;
}

// After the line's first '(' at `paren`: the tests that make it a PatchLine.
LineClass ClassifyFromParen(const ListingCursor* cursor, DWORD paren) {
  LineClass found = {false, paren, 1, false, 0};
  if (!IsDigitAt(cursor, paren + 1)) return found;
  found.gatesPassed = 2;
  DWORD at = DigitsEnd(cursor, paren);
  found.digitsEnded = at < cursor->size;
  if (found.digitsEnded) found.afterDigits = cursor->bytes[at];
  if (!IsAt(cursor, at, ')') || !IsAt(cursor, at + 1, ':')) return found;
  found.gatesPassed = 3;
  found.patchLine = true;
  return found;
}

void SkipPrefix(ListingCursor* cursor) {
  DWORD start = cursor->at;
  if (!IsAt(cursor, start + 1, '\t') && !IsAt(cursor, start + 2, '\t')) return;
  while (cursor->at < cursor->size && cursor->bytes[cursor->at] != '\t') ++cursor->at;
  while (IsAt(cursor, cursor->at, '\t')) ++cursor->at;
}

// The digits at the cursor, which is left behind them; -1 above
// kLargestNumber, the cursor then anywhere among them.
LONG TakeNumber(ListingCursor* cursor) {
  LONG number = 0;
  for (; IsDigitAt(cursor, cursor->at); ++cursor->at) {
    LONG digit = cursor->bytes[cursor->at] - '0';
    if (number > (kLargestNumber - digit) / 10) return -1;
    number = number * 10 + digit;
  }
  return number;
}

// Passing a line end ends a cut line's rest; passing TABs does not.
void SkipLineEnds(ListingCursor* cursor) {
  while (IsAt(cursor, cursor->at, '\r') || IsAt(cursor, cursor->at, '\n') ||
         IsAt(cursor, cursor->at, '\t')) {
    if (IsLineEndAt(cursor, cursor->at)) cursor->cut = false;
    ++cursor->at;
  }
}

}  // namespace

ListingCursor StartListing(const BYTE* bytes, DWORD size) {
  bool marked = size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
  return ListingCursor{bytes, size, marked ? 3u : 0u, false, false};
}

LineClass ClassifyLine(const ListingCursor* cursor) {
  const LineClass none = {false, 0, 0, false, 0};
  if (cursor->cut) return none;
  DWORD stop = ScanStop(cursor);
  if (!IsAt(cursor, stop, '(')) return none;
  return ClassifyFromParen(cursor, stop);
}

void CopyLineText(ListingCursor* cursor, char* text) {
  DWORD start = cursor->at;
  while (cursor->at < cursor->size && !IsLineEndAt(cursor, cursor->at) &&
         cursor->at - start < kTextLimit)
    cursor->at += CharacterLength(cursor, cursor->at);
  DWORD copied = cursor->at - start;
  memcpy(text, cursor->bytes + start, copied);
  text[copied] = '\0';
  cursor->cut = cursor->at < cursor->size && !IsLineEndAt(cursor, cursor->at);
}

void SkipMismatchLineEnd(ListingCursor* cursor) {
  if (!IsLineEndAt(cursor, cursor->at)) return;
  if (IsAt(cursor, cursor->at, '\r')) ++cursor->at;
  if (IsAt(cursor, cursor->at, '\n')) ++cursor->at;
}

int TakePatchLine(ListingCursor* cursor, DWORD paren, PatchLine* line) {
  DWORD start = cursor->at;
  SkipPrefix(cursor);
  // No TAB is a lead byte, so the prefix ends where the classification's
  // scan starts a character too: the name's bytes up to the '(' it found
  // are whole characters.
  DWORD nameStart = cursor->at < paren ? cursor->at : paren;
  line->name = reinterpret_cast<const char*>(cursor->bytes + nameStart);
  line->nameLength = paren - nameStart;
  if (line->nameLength == 0) return kPatchLineEmptyName;
  cursor->at = paren + 1;
  line->lineNumber = TakeNumber(cursor);
  if (line->lineNumber < 0) {
    cursor->at = start;
    return kPatchLineNumberTooLarge;
  }
  cursor->at += 2;  // ')' ':', as the classification found them
  while (!cursor->exact && IsAt(cursor, cursor->at, ' ')) ++cursor->at;
  DWORD textStart = cursor->at;
  CopyLineText(cursor, line->text);
  size_t length = strlen(line->text);
  bool whole = length == cursor->at - textStart && IsAt(cursor, cursor->at, '\r') &&
               IsAt(cursor, cursor->at + 1, '\n');
  line->listed = whole ? cursor->bytes + textStart : nullptr;
  memcpy(line->text + length, "\r\n", 3);
  SkipLineEnds(cursor);
  return kPatchLineTaken;
}
