/*
 * Checks the array, bit, gate, random, swap and rounding helpers, mostly against tables of inputs
 * with their expected results. The random tests share the runtime's one generator, so each seeds
 * it first, and two of them replay a seed to work out the expected draws from the generator
 * itself. Values that ordinary comparison would blur, such as NaNs and negative zero, are compared
 * as raw bits.
 */
#include "patchlib/memory/values.h"
#include "patchlib/platform/c_runtime.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <set>
#include <vector>

namespace {

template <typename Element>
void ExpectZeroedAndReleased(DWORD count) {
  // The start value is neither null nor usable, so the checks show that the call stored a pointer
  // of its own. A count of 0 must still give an array that is not null.
  Element* array = reinterpret_cast<Element*>(1);
  ASSERT_EQ(NewZeroedArray(&array, count), 1);
  ASSERT_NE(array, nullptr);
  for (DWORD i = 0; i < count; ++i) EXPECT_EQ(array[i], 0) << i;
  EXPECT_EQ(ReleaseArray(&array), 1);
  EXPECT_EQ(array, nullptr);
  EXPECT_EQ(ReleaseArray(&array), 1);  // already null
  EXPECT_EQ(array, nullptr);
}

TEST(ValuesTest, ZeroedArraysOfEveryMember) {
  for (DWORD count : {0u, 1u, 1000u}) {
    SCOPED_TRACE(count);
    ExpectZeroedAndReleased<char>(count);
    ExpectZeroedAndReleased<LONG>(count);
    ExpectZeroedAndReleased<short>(count);
    ExpectZeroedAndReleased<WORD>(count);
    ExpectZeroedAndReleased<DWORD>(count);
  }
  // Here the address of the pointer is null, not the pointer stored there, and the release still
  // reports 1.
  EXPECT_EQ(ReleaseArray(static_cast<char**>(nullptr)), 1);
}

// A byte count past 32 bits: 0 and no array.
TEST(ValuesTest, ZeroedArrayRefusesWhatCannotBeHad) {
  DWORD* words = reinterpret_cast<DWORD*>(1);
  // 0x40000000 elements of 4 bytes make exactly 2^32, which wraps to 0 in 32 bits; the shorts
  // below reach the same total with 0x80000000 elements of 2.
  EXPECT_EQ(NewZeroedArray(&words, 0x40000000u), 0);
  EXPECT_EQ(words, nullptr);
  short* halves = reinterpret_cast<short*>(1);
  EXPECT_EQ(NewZeroedArray(&halves, 0x80000000u), 0);
  EXPECT_EQ(halves, nullptr);
}

TEST(ValuesTest, BitArray32Bounds) {
  DWORD words[4] = {0, 0, 0, 0};
  // Index 99 is bit 3 of word 3, as 99 = 3 * 32 + 3, and is the last one a bound of 100 admits.
  EXPECT_EQ(BitArrayOp32(words, 100, 99, 1), 1);
  EXPECT_EQ(words[3], 1u << 3);
  EXPECT_EQ(BitArrayOp32(words, 100, 100, 1), -1);
  EXPECT_EQ(BitArrayOp32(words, 100, -1, 2), -1);
  EXPECT_EQ(BitArrayOp32(words, 0, 100, 1), 1);  // no bound: bit 4 of word 3
  EXPECT_EQ(words[3], (1u << 3) | (1u << 4));
  EXPECT_EQ(BitArrayOp32(words, 0, 31, 1), 1);
  EXPECT_EQ(words[0], 0x80000000u);
  // A bound of 0 lifts the upper limit only; a negative index is still refused and the words stay
  // as they were.
  EXPECT_EQ(BitArrayOp32(words, 0, -5, 1), -1);
  EXPECT_EQ(words[0], 0x80000000u);
}

// One call on the array left by the steps before it, so the order of the table matters.
struct BitStep {
  LONG index, op;
  int result;
  BYTE secondByte;  // after the step
};

TEST(ValuesTest, BitArray8SetTestClear) {
  BYTE bytes[2] = {0xA5, 0x40};
  // Index 9 is bit 1 of the second byte. Operation 1 sets the bit and 0 clears it; the others (2,
  // -1, 7, 3) only report whether it is set. Index 16 equals the bound and gives -1.
  const BitStep steps[] = {
      {9, 1, 1, 0x42}, {9, 2, 1, 0x42}, {9, -1, 1, 0x42}, {9, 0, 1, 0x40},
      {9, 7, 0, 0x40}, {14, 3, 1, 0x40}, {15, 1, 1, 0xC0}, {16, 1, -1, 0xC0},
  };
  for (const BitStep& s : steps) {
    SCOPED_TRACE(s.index * 100 + s.op);
    EXPECT_EQ(BitArrayOp8(bytes, 16, s.index, s.op), s.result);
    EXPECT_EQ(bytes[1], s.secondByte);
    EXPECT_EQ(bytes[0], 0xA5);  // the other word is never touched
  }
}

TEST(ValuesTest, BitArray16WordsAndOtherBits) {
  WORD words[2] = {0xFFFF, 0x0000};
  // Index 15 is the top bit of the first word and 16 the lowest bit of the second.
  EXPECT_EQ(BitArrayOp16(words, 32, 15, 0), 1);
  EXPECT_EQ(words[0], 0x7FFF);
  EXPECT_EQ(BitArrayOp16(words, 32, 16, 1), 1);
  EXPECT_EQ(words[1], 0x0001);
  // Operation 9 only reads: bit 14 is still set, while bit 15 was cleared above.
  EXPECT_EQ(BitArrayOp16(words, 32, 14, 9), 1);
  EXPECT_EQ(BitArrayOp16(words, 32, 15, 9), 0);
  EXPECT_EQ(BitArrayOp16(words, 32, 32, 1), -1);
}

TEST(ValuesTest, StepRepeatGate) {
  // With a limit of 1 or more the first step passes, the next limit - 1 are held back, and the
  // rest pass while the counter stays at the limit. A limit of 3 gives 1, 0, 0, 1, 1, 1. Zero and
  // negative limits hold nothing back and leave the counter at 0.
  const struct {
    LONG limit;
    int passes[6];
    LONG finalCounter;
  } cases[] = {
      {3, {1, 0, 0, 1, 1, 1}, 3},
      {2, {1, 0, 1, 1, 1, 1}, 2},
      {1, {1, 1, 1, 1, 1, 1}, 1},
      {0, {1, 1, 1, 1, 1, 1}, 0},
      {-4, {1, 1, 1, 1, 1, 1}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    // Any value but 0 will do here: it shows that the reset writes the counter.
    LONG counter = 12345;
    EXPECT_EQ(StepRepeatGate(0, &counter, c.limit), 1);  // the reset
    EXPECT_EQ(counter, 0);
    for (int passes : c.passes) EXPECT_EQ(StepRepeatGate(1, &counter, c.limit), passes);
    EXPECT_EQ(counter, c.finalCounter);
    EXPECT_EQ(StepRepeatGate(0, &counter, c.limit), 1);
    EXPECT_EQ(counter, 0);
  }
}

TEST(ValuesTest, RandomBelowStaysInItsRange) {
  RuntimeSrand(99);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(RandomBelow(1), 0);
  std::set<LONG> seen;
  // A negative bound mirrors the range: -5 gives 0 down to -4, never -5 itself.
  for (int i = 0; i < 500; ++i) seen.insert(RandomBelow(-5));
  EXPECT_EQ(seen, (std::set<LONG>{0, -1, -2, -3, -4}));
  for (int i = 0; i < 200; ++i) {
    LONG big = RandomBelow(1000000), negative = RandomBelow(-1000000);
    // A bound beyond the generator's largest draw does not widen the range, so results end at
    // 32767.
    EXPECT_TRUE(big >= 0 && big <= 32767) << big;
    EXPECT_TRUE(negative <= 0 && negative >= -32767) << negative;
  }
  EXPECT_EQ(RandomBelow(0), 0);
  // The negation of INT_MIN does not fit a LONG; it gives 0, as a bound of 0 does.
  EXPECT_EQ(RandomBelow(INT_MIN), 0);
}

// Rejection, never scaling: the draws below the bound, in the generator's order.
TEST(ValuesTest, RandomBelowDiscardsDrawsOutsideTheRange) {
  RuntimeSrand(1);
  std::vector<LONG> kept;
  for (int i = 0; i < 40; ++i) {
    LONG draw = RuntimeRand();
    if (draw < 20000) kept.push_back(draw);
  }
  // Both loops below index the first five kept draws, so the test must stop here if there are
  // fewer.
  ASSERT_GE(kept.size(), 5u);
  RuntimeSrand(1);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(RandomBelow(20000), kept[i]);
  // The same seed replays the same draws, so the negative bound must give the same numbers with
  // the sign turned.
  RuntimeSrand(1);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(RandomBelow(-20000), -kept[i]);
}

TEST(ValuesTest, SeedRandomSeedsTheRuntimesGenerator) {
  // Starting from a known seed means that a SeedRandom without effect would leave the draw of seed
  // 1.
  RuntimeSrand(1);
  SeedRandom();
  unsigned int now = static_cast<unsigned int>(time(nullptr));
  int drawn = RuntimeRand();
  // Within a second of the call: the draw of that seed or of the one before.
  RuntimeSrand(now);
  int atNow = RuntimeRand();
  RuntimeSrand(now - 1);
  int before = RuntimeRand();
  EXPECT_TRUE(drawn == atNow || drawn == before) << drawn;
}

TEST(ValuesTest, SwapValuesBitForBit) {
  char c1 = 'a', c2 = 'z';
  SwapValues(&c1, &c2);
  EXPECT_EQ(c1, 'z');
  EXPECT_EQ(c2, 'a');
  short s1 = -1, s2 = 300;
  SwapValues(&s1, &s2);
  EXPECT_EQ(s1, 300);
  EXPECT_EQ(s2, -1);
  LONG l1 = INT_MIN, l2 = 7;
  SwapValues(&l1, &l2);
  EXPECT_EQ(l1, 7);
  EXPECT_EQ(l2, INT_MIN);
  DWORD d1 = 0xDEADBEEF, d2 = 1;
  SwapValues(&d1, &d2);
  EXPECT_EQ(d1, 1u);
  EXPECT_EQ(d2, 0xDEADBEEFu);
  // Signalling NaNs: a load into the x87 unit would make them quiet.
  const uint32_t floatBits = 0x7FA00001u;
  const uint64_t doubleBits = 0x7FF4000000000001ull;
  float f1, f2 = 2.5f;
  // The patterns go in and out through memcpy, since a NaN compares unequal even to itself.
  memcpy(&f1, &floatBits, 4);
  SwapValues(&f1, &f2);
  uint32_t gotFloat;
  memcpy(&gotFloat, &f2, 4);
  EXPECT_EQ(gotFloat, floatBits);
  EXPECT_EQ(f1, 2.5f);
  double g1, g2 = -0.0;
  memcpy(&g1, &doubleBits, 8);
  SwapValues(&g1, &g2);
  uint64_t gotDouble;
  memcpy(&gotDouble, &g2, 8);
  EXPECT_EQ(gotDouble, doubleBits);
  memcpy(&gotDouble, &g1, 8);
  // -0.0 equals 0.0 in a comparison; only the sign bit shows that it arrived unchanged.
  EXPECT_EQ(gotDouble, 0x8000000000000000ull);
}

TEST(ValuesTest, SwapStrings) {
  const struct {
    const char *a, *b;
  } cases[] = {{"ab", "wxyz"}, {"wxyz", "ab"}, {"", "q"}, {"same", "same"}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + "|" + c.b);
    // The '#' filling makes a write past the copied terminator visible. When `wxyz` receives `ab`,
    // its buffer reads a, b, 0, z, 0 and then '#'.
    char a[8], b[8];
    memset(a, '#', sizeof a);
    memset(b, '#', sizeof b);
    memcpy(a, c.a, strlen(c.a) + 1);
    memcpy(b, c.b, strlen(c.b) + 1);
    SwapStrings(a, b);
    EXPECT_STREQ(a, c.b);
    EXPECT_STREQ(b, c.a);
    // Past what each received, its buffer is as it was.
    for (size_t i = strlen(c.b) + 1; i < sizeof a; ++i)
      EXPECT_EQ(a[i], i <= strlen(c.a) ? c.a[i] : '#') << i;
    for (size_t i = strlen(c.a) + 1; i < sizeof b; ++i)
      EXPECT_EQ(b[i], i <= strlen(c.b) ? c.b[i] : '#') << i;
  }
}

TEST(ValuesTest, RoundUpToPowerOfTwo) {
  // Exact powers stay as they are. Above 1 << 30 the next power would be 2^31, too large for a
  // LONG, so the result is 0, as it is for zero and negative input.
  const struct {
    LONG n, power;
  } cases[] = {
      {0, 0},    {-7, 0},   {INT_MIN, 0}, {1, 1},     {2, 2},
      {3, 4},    {8, 8},    {1000, 1024}, {1 << 30, 1 << 30},
      {(1 << 29) + 1, 1 << 30},           {(1 << 30) + 1, 0}, {INT_MAX, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundUpToPowerOfTwo(c.n), c.power) << c.n;
}

}  // namespace
