// The user-interface formatter, the runtime's integer-to-text call and the
// kernel's text comparison.
#pragma once

#include "win32_over_posix/types.h"

// Windows' formatter, not printf: %[-][#][0][width][.precision][size] with
// the conversions c, d, i, u, x, X, p, s and %%. The sizes l and h change
// nothing; I64 and I32 take a number of that many bits, I alone one of a
// pointer's width. A number's width and precision count its sign, not the
// prefix '#' gives; %p is all of a pointer's digits, upper case, whatever
// the width or precision. A string's precision 0 means none; a null %s
// gives "(null)"; any other byte after the flags and size is written as
// itself. The output holds at most 1023 bytes and its NUL; a longer one is
// cut there and the result is 1024, as it is for exactly 1023 bytes. A
// field that reaches the limit loses its fill in front before its digits.
int wsprintfA(LPSTR output, LPCSTR format, ...);

// `value` in `radix` (2 to 36) with lower-case digits; signed in radix 10,
// its 32-bit pattern in any other. Another radix gives an empty text.
// `buffer` needs 34 bytes at most. Returns `buffer`.
char* itoa(int value, char* buffer, int radix);

// Ordered comparison: -1, 0 or 1; a null text counts as empty.
int lstrcmpA(LPCSTR first, LPCSTR second);
