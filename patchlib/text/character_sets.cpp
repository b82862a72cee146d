/*
 * Changes ASCII case, classifies bytes and converts Shift_JIS codes. The case changes and
 * GetDbcsStateAt walk forward from the first byte, so they stay in step with the pairs;
 * IsDbcsPosition looks only one byte back and can take a second byte for a lead byte.
 * ConvertSjisCode is plain arithmetic and does not consult the code page.
 */
#include "patchlib/text/character_sets.h"

namespace {

bool IsLead(char c) { return _ismbblead(static_cast<BYTE>(c)) != 0; }
bool IsTrail(char c) { return _ismbbtrail(static_cast<BYTE>(c)) != 0; }

// Adds `shift` to every byte from `first` to `last` outside double-byte
// characters. A lead byte as the last byte pairs with the NUL and ends it.
char* ShiftAsciiRange(char* text, char first, char last, int shift) {
  for (char* c = text; *c != '\0'; ++c) {
    if (IsLead(*c)) {
      if (*++c == '\0') break;
    } else if (*c >= first && *c <= last) {
      *c = static_cast<char>(*c + shift);
    }
  }
  return text;
}

}  // namespace

char* ToLowerAscii(char* text) { return ShiftAsciiRange(text, 'A', 'Z', 'a' - 'A'); }

char* ToUpperAscii(char* text) { return ShiftAsciiRange(text, 'a', 'z', 'A' - 'a'); }

int IsDbcsPosition(const char* text, LONG index) {
  if (index < 0) return kSingleByte;
  if (IsLead(text[index])) return kLeadByte;
  if (index > 0 && IsTrail(text[index]) && IsLead(text[index - 1])) return kTrailByte;
  return kSingleByte;
}

int IsDbcsPosition(const char* p) { return IsDbcsPosition(p - 1, 1); }

int GetDbcsStateAt(const char* text, LONG index) {
  int state = kSingleByte;
  for (LONG j = 0; j >= 0 && j <= index; ++j) {
    if (state == kLeadByte && IsTrail(text[j])) state = kTrailByte;
    else state = IsLead(text[j]) ? kLeadByte : kSingleByte;
    // Leaving before the increment keeps j from overflowing when `index` is the largest LONG.
    if (j == index) break;
  }
  return state;
}

int IsMbcDigit(DWORD code) { return _ismbcdigit(code) != 0; }

DWORD ConvertSjisCode(DWORD code, int target) {
  DWORD lead = code & 0xFF, trail = (code >> 8) & 0xFF;
  DWORD row = lead;
  // Each lead byte covers two rows, and a trail byte from 0x9F up picks the second. Code 0xA082
  // has lead 0x82, so row 2, and trail 0xA0, so cell 1 and row 3; for kJisX0208 that gives 0x2224.
  if (lead >= 0x81 && lead <= 0x9F) row = lead - 0x81;
  else if (lead >= 0xE0 && lead <= 0xEF) row = lead - 0xC1;
  row *= 2;
  DWORD cell = trail;
  if (trail >= 0x40 && trail <= 0x7E) cell = trail - 0x40;
  else if (trail >= 0x80 && trail <= 0x9E) cell = trail - 0x41;
  else if (trail >= 0x9F && trail <= 0xFC) cell = trail - 0x9F, row += 1;
  DWORD base = target == kJisX0208 ? 0x2020 : 0xA0A0;
  return (cell + 1) * 256 + row + 1 + base;
}
