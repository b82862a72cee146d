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
