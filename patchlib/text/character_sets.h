// Double-byte characters, ASCII case and Shift_JIS codes. Lead and trail
// bytes are those of the runtime's current multibyte code page; under a
// single-byte code page every byte stands alone.
#pragma once

#include "patchlib/platform/platform.h"

// Change 'A'-'Z' to 'a'-'z' (or back) in place, never the second byte of a
// double-byte character nor any byte from 0x80 up. Return `text`.
char* ToLowerAscii(char* text);
char* ToUpperAscii(char* text);

// Position states.
enum { kSingleByte = 0, kLeadByte = 1, kTrailByte = 2 };

// The state of byte `index` of `text` judged locally: kLeadByte for a lead
// byte (even one that is in fact a second byte), kTrailByte for a trail
// byte after a lead byte, else kSingleByte. Byte 0 has nothing before it,
// which counts as a single-byte character. Reads bytes `index` - 1 and
// `index`; a negative `index` gives kSingleByte.
int IsDbcsPosition(const char* text, LONG index);

// The same for the byte at `p`, looking one byte back. Precondition: the
// byte before `p` is readable; for a text's first byte, which has none,
// use the form above with index 0.
int IsDbcsPosition(const char* p);

// The exact state of byte `index`, by walking the pairs from byte 0. Reads
// exactly `index` + 1 bytes, across any NUL; a negative `index` gives
// kSingleByte.
int GetDbcsStateAt(const char* text, LONG index);

// 1 when `code` is a digit, else 0. Codes below 256 are single bytes; a
// larger one is a double-byte character with its lead byte in bits 8 to 15.
int IsMbcDigit(DWORD code);

enum { kJisX0208 = 0, kEucJp = 1 };
// The JIS X 0208 (`target` kJisX0208) or EUC-JP (any other `target`) code
// of a Shift_JIS code, lead byte in bits 0 to 7 and trail byte in bits 8 to
// 15; the result has the row byte low and the cell byte next. Nothing is
// validated: a code outside JIS X 0208 gives no valid code.
DWORD ConvertSjisCode(DWORD code, int target);
