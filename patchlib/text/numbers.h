// Integers and floats to text and back. Output goes to the caller's buffer,
// whose size is not passed: each operation names the room it needs.
#pragma once

#include "patchlib/platform/platform.h"

#include <array>

// "0x" and hexadecimal digits, read without validation ('G' counts 16, '-'
// counts -3) and wrapping, so only the last eight count; anything else goes
// to the runtime's atoi (leading blanks, a sign, decimal digits).
LONG ParseInteger(const char* text);

// Needs 23 bytes. The sign, the integer part, '.', and one to ten fraction
// digits, each step rounded to a 32-bit float, cut (not rounded) after ten:
// 1.1 gives 1.1000000238, 2.5 gives 2.5, -0.0 gives 0.0. A magnitude of
// 2^31 or more gives ">=2147483648" or "<=-2147483648", infinities "inf"
// or "-inf", NaN "nan".
void FormatFloat(char* destination, float value);

// An entry writes `value` in decimal into `destination` (32 bytes): entry 0
// plain, entries 1 to 9 zero-filled and 10 to 31 space-filled to a width of
// their index; wider values are never cut.
typedef void (*IntFormatEntry)(char* destination, LONG value);
enum { kIntFormatEntries = 32 };
extern const std::array<IntFormatEntry, kIntFormatEntries> IntFormatTable;

// Entry `index` of the table; an index outside 0 to 31 writes "".
void FormatIntPadded(int index, char* destination, LONG value);
