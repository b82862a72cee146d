/*
 * Helpers on caller-owned memory: the exported overloads for arrays, bit operations and value
 * swaps forward to templates in the unnamed namespace, so behavior is the same for each element
 * type and only sizes differ. Arrays are taken with operator new and given back with operator
 * delete, so the two calls belong together. The random functions share the runtime's generator, so
 * a seed affects later draws.
 */
#include "patchlib/memory/values.h"

#include "patchlib/platform/c_runtime.h"

#include <string.h>
#include <time.h>

#include <new>

namespace {

template <typename Element>
int NewZeroed(Element** array, DWORD count) {
  *array = nullptr;
  // Dividing first keeps the byte product within 32 bits: for 4-byte elements the largest count
  // accepted is 0x3FFFFFFF. The caller's pointer is already null here.
  if (count > 0xFFFFFFFFu / sizeof(Element)) return 0;
  size_t bytes = static_cast<size_t>(count) * sizeof(Element);
  // A request for zero bytes still yields a non-null pointer, so null means failure alone.
  void* memory = ::operator new(bytes, std::nothrow);
  if (!memory) return 0;
  memset(memory, 0, bytes);
  *array = static_cast<Element*>(memory);
  return 1;
}

template <typename Element>
int Release(Element** array) {
  if (!array) return 1;
  ::operator delete(*array);
  *array = nullptr;
  return 1;
}

template <typename Word>
int BitArrayOp(Word* bits, LONG count, LONG index, LONG op) {
  // A negative count refuses every index.
  if ((count != 0 && index >= count) || index < 0) return -1;
  const LONG width = sizeof(Word) * 8;
  Word& word = bits[index / width];
  // Index 35 in 16-bit words is word 2, bit 3, mask 0x0008.
  Word mask = static_cast<Word>(Word(1) << (index % width));
  if (op == 0) word = static_cast<Word>(word & ~mask);
  else if (op == 1) word = static_cast<Word>(word | mask);
  else return (word & mask) != 0;
  return 1;
}

// Through bytes, so that no value is loaded as a float and changed.
template <typename Value>
void SwapBits(Value* a, Value* b) {
  unsigned char kept[sizeof(Value)];
  memcpy(kept, a, sizeof(Value));
  memcpy(a, b, sizeof(Value));
  memcpy(b, kept, sizeof(Value));
}

}  // namespace

int NewZeroedArray(char** array, DWORD count) { return NewZeroed(array, count); }
int NewZeroedArray(LONG** array, DWORD count) { return NewZeroed(array, count); }
int NewZeroedArray(short** array, DWORD count) { return NewZeroed(array, count); }
int NewZeroedArray(WORD** array, DWORD count) { return NewZeroed(array, count); }
int NewZeroedArray(DWORD** array, DWORD count) { return NewZeroed(array, count); }

int ReleaseArray(char** array) { return Release(array); }
int ReleaseArray(LONG** array) { return Release(array); }
int ReleaseArray(short** array) { return Release(array); }
int ReleaseArray(WORD** array) { return Release(array); }
int ReleaseArray(DWORD** array) { return Release(array); }

int BitArrayOp32(DWORD* bits, LONG count, LONG index, LONG op) { return BitArrayOp(bits, count, index, op); }
int BitArrayOp16(WORD* bits, LONG count, LONG index, LONG op) { return BitArrayOp(bits, count, index, op); }
int BitArrayOp8(BYTE* bits, LONG count, LONG index, LONG op) { return BitArrayOp(bits, count, index, op); }

int StepRepeatGate(int active, LONG* counter, LONG limit) {
  if (!active) {
    *counter = 0;
    return 1;
  }
  // With a limit of 3, active calls return 1, 0, 0, 1, 1; the counter stops at 3 and so cannot
  // overflow.
  if (*counter >= limit) return 1;
  int passes = *counter == 0;
  ++*counter;
  return passes;
}

void SeedRandom(void) { RuntimeSrand(static_cast<unsigned int>(time(nullptr))); }

LONG RandomBelow(LONG n) {
  // The lowest LONG has no positive counterpart, so negating it below would overflow.
  if (n == 0 || n == LONG(-2147483647 - 1)) return 0;
  LONG bound = n > 0 ? n : -n;
  // Redrawing, unlike a remainder, favors no value, but small bounds take many draws: a bound of 1
  // accepts only 0.
  LONG r = RuntimeRand();
  while (r >= bound) r = RuntimeRand();
  return n > 0 ? r : -r;
}

void SwapValues(char* a, char* b) { SwapBits(a, b); }
void SwapValues(short* a, short* b) { SwapBits(a, b); }
void SwapValues(LONG* a, LONG* b) { SwapBits(a, b); }
void SwapValues(DWORD* a, DWORD* b) { SwapBits(a, b); }
void SwapValues(float* a, float* b) { SwapBits(a, b); }
void SwapValues(double* a, double* b) { SwapBits(a, b); }

// Without a temporary: the common part swaps byte for byte (the shorter
// text's NUL included), then the rest of the longer text follows it.
void SwapStrings(char* a, char* b) {
  size_t lengthA = strlen(a), lengthB = strlen(b);
  size_t common = lengthA < lengthB ? lengthA : lengthB;
  for (size_t i = 0; i <= common; ++i) SwapBits(a + i, b + i);
  // For "ab" and "wxyz" the loop swaps three bytes, then this copies "z" and its NUL.
  if (lengthA < lengthB) memcpy(a + common + 1, b + common + 1, lengthB - common);
  if (lengthB < lengthA) memcpy(b + common + 1, a + common + 1, lengthA - common);
}

LONG RoundUpToPowerOfTwo(LONG n) {
  // Above 2^30 the doubling would overflow before reaching n.
  if (n <= 0 || n > (LONG(1) << 30)) return 0;
  LONG power = 1;
  while (power < n) power <<= 1;
  return power;
}
