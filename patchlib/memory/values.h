// Zero-filled arrays, bit arrays, a counter gate, random numbers, swaps and
// powers of two. No state of their own beyond the runtime's generator.
#pragma once

#include "patchlib/platform/platform.h"

// A new array of `count` zero elements in `*array` (a valid pointer for a
// `count` of 0), released with the ReleaseArray of the same element type:
// 1. When the heap is exhausted or `count` elements do not fit 32 bits of
// bytes: 0 and a null `*array`.
int NewZeroedArray(char** array, DWORD count);
int NewZeroedArray(LONG** array, DWORD count);
int NewZeroedArray(short** array, DWORD count);
int NewZeroedArray(WORD** array, DWORD count);
int NewZeroedArray(DWORD** array, DWORD count);
// Releases `*array` (null releases nothing) and empties it; a null `array`
// changes nothing. Always 1.
int ReleaseArray(char** array);
int ReleaseArray(LONG** array);
int ReleaseArray(short** array);
int ReleaseArray(WORD** array);
int ReleaseArray(DWORD** array);

// Bit i is bit i mod W of word i div W, counted from the least significant.
// `op` 0 clears it, 1 sets it (result 1), any other value tests it (1 set,
// 0 clear). -1 for a negative `index` or one at or past a nonzero `count`;
// a `count` of 0 is no bound: the word holding `index` must exist.
int BitArrayOp32(DWORD* bits, LONG count, LONG index, LONG op);
int BitArrayOp16(WORD* bits, LONG count, LONG index, LONG op);
int BitArrayOp8(BYTE* bits, LONG count, LONG index, LONG op);

// With `active`: 1 on the first step after a reset, 0 on the next `limit` -
// 1, then 1 on every step; `*counter` counts the steps up to `limit`.
// Without: a reset (`*counter` 0) that passes (1).
int StepRepeatGate(int active, LONG* counter, LONG limit);

// Seeds the runtime's generator from the calendar time.
void SeedRandom(void);
// A draw from the runtime's generator (0 to 32767) in [0, n) for positive
// `n`, negated into (n, 0] for negative `n`, by rejection: a bound beyond
// 32768 in size yields at most 32767 in size. 0 for an `n` of 0 or -2^31.
LONG RandomBelow(LONG n);

// Exchange the two values bit for bit.
void SwapValues(char* a, char* b);
void SwapValues(short* a, short* b);
void SwapValues(LONG* a, LONG* b);
void SwapValues(DWORD* a, DWORD* b);
void SwapValues(float* a, float* b);
void SwapValues(double* a, double* b);

// Exchanges two texts; each buffer must hold the longer one and its NUL.
// Bytes after the NUL that each receives are left as they were.
void SwapStrings(char* a, char* b);

// The smallest power of two not below `n`: 0 for `n` <= 0, and 0 for an `n`
// above 2^30, which no power of two in 32 signed bits reaches.
LONG RoundUpToPowerOfTwo(LONG n);
