// The C runtime's multibyte code page and its lead/trail byte tables.
// At process start the code page follows the locale's character set: a
// Shift_JIS locale gives 932, anything else the single-byte 1252.
#pragma once

#define _MB_CP_SBCS 0
#define _MB_CP_OEM -2
#define _MB_CP_ANSI -3
#define _MB_CP_LOCALE -4

int _getmbcp(void);
// Accepts 932, 1252 and _MB_CP_ANSI/_MB_CP_LOCALE (back to the start-up
// choice); returns 0, or -1 for any other code page.
int _setmbcp(int codePage);
// Both look at the low byte of `c` only, as the Windows runtime does.
int _ismbblead(unsigned int c);
int _ismbbtrail(unsigned int c);
// A code below 256 is a digit when it is '0' to '9'. A larger one is a
// double-byte character, lead byte in bits 8 to 15 and trail byte in bits 0
// to 7 (higher bits ignored): under 932 the full-width digits 0x824F to
// 0x8258 are the only digits, under a single-byte code page there are none.
int _ismbcdigit(unsigned int c);
