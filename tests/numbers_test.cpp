/*
 * Checks the conversions between text and numbers at their edges: integer parsing, float printing
 * and padded integer printing. Tables pair each input with the exact result, including odd inputs
 * whose results callers may rely on. The formatting tests fill the buffer with 'Z' first, so a
 * write past the promised size shows up as a changed byte.
 */
#include "patchlib/text/numbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string.h>

namespace {

struct Parse {
  const char* text;
  LONG value;
};

TEST(NumbersTest, ParseIntegerHexAndDecimal) {
  // After a lower-case "0x" every byte counts as a digit, valid or not: '-' is 45 - 48 = -3, so
  // "0x1-" gives 1 * 16 - 3 = 13, and the signed byte \x80 gives -128 - 48 = -176. Nine hex digits
  // lose the top one. "0X1F" and "  0x10" lack the exact prefix, so they are read as decimal and
  // stop at the X.
  const Parse cases[] = {
      {"0x1A", 26},          {"0x1a", 26},      {"0x10", 16},  {"0xG", 16},
      {"0x", 0},             {"0x123456789", 591751049},       {"0x80000000", -2147483647 - 1},
      {"0xFFFFFFFF", -1},    {"0x-", -3},       {"0x1-", 13},  {"0x\x80", -176},
      {"42", 42},            {"-17", -17},      {"12abc", 12}, {"0X1F", 0},
      {"  0x10", 0},         {"-0x10", 0},      {"", 0},       {" \t+7", 7},
      {"- 5", 0},            {"0009", 9},
      // The runtime's atoi wraps modulo 2^32, however long the digits run.
      {"2147483648", -2147483647 - 1},         {"-2147483649", 2147483647},
      {"99999999999", 1215752191},             {"4294967297", 1},
      {"12345678901234567890", -350287150},
  };
  for (const Parse& c : cases) EXPECT_EQ(ParseInteger(c.text), c.value) << c.text;
}

struct FloatText {
  float value;
  const char* text;
};

std::string Formatted(float value) {
  char text[64];
  memset(text, 'Z', sizeof text);
  FormatFloat(text, value);
  std::string result(text);
  // 23 bytes hold the longest form: a sign, ten integer digits, the point, ten fraction digits and
  // the NUL.
  EXPECT_LE(result.size() + 1, 23u) << result;
  EXPECT_EQ(text[23], 'Z');  // nothing written past the 23 bytes
  return result;
}

TEST(NumbersTest, FormatFloatPrintsTheFloatsOwnDigits) {
  // These texts differ from what printf gives: 0.1f is stored as about 0.10000000149 yet prints as
  // "0.1", while 1.1f prints ten fraction digits. 16777217 has no float of its own and becomes
  // 16777216 before the call.
  const FloatText cases[] = {
      {0.0f, "0.0"},
      {3.0f, "3.0"},
      {2.5f, "2.5"},
      {-0.75f, "-0.75"},
      {-0.3f, "-0.3"},
      {100.25f, "100.25"},
      {-0.0f, "0.0"},
      {0.1f, "0.1"},
      {1.1f, "1.1000000238"},
      {123.456f, "123.4560012817"},
      {1.0f / 3.0f, "0.3333333492"},
      {1e-10f, "0.0000000000"},
      {16777217.0f, "16777216.0"},
      {-0.5f, "-0.5"},
      {2147483520.0f, "2147483520.0"},  // the largest float below 2^31
      {-2147483520.0f, "-2147483520.0"},
      {0.99999994f, "0.9999999046"},  // cut, not rounded: never a digit 10
  };
  for (const FloatText& c : cases) EXPECT_EQ(Formatted(c.value), c.text) << c.text;
}

// Past the integer range: a short fixed text, never an overrun.
TEST(NumbersTest, FormatFloatOutsideTheIntegerRange) {
  const float infinity = std::numeric_limits<float>::infinity();
  // -2147483648 would fit a LONG but still gets the fixed text, so both bounds lie outside the
  // printed range. The sign of a NaN is dropped.
  const FloatText cases[] = {
      {2147483648.0f, ">=2147483648"},
      {-2147483648.0f, "<=-2147483648"},
      {std::numeric_limits<float>::max(), ">=2147483648"},
      {-std::numeric_limits<float>::max(), "<=-2147483648"},
      {infinity, "inf"},
      {-infinity, "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"},
      {-std::numeric_limits<float>::quiet_NaN(), "nan"},
  };
  for (const FloatText& c : cases) EXPECT_EQ(Formatted(c.value), c.text) << c.text;
}

struct Padded {
  int index;
  LONG value;
  const char* text;
};

TEST(NumbersTest, FormatIntPaddedWidths) {
  // The sign counts towards the width, as in "-0005" for width 5, and a value wider than its width
  // is printed whole. Indexes outside 0 to 31 give an empty text.
  const Padded cases[] = {
      {0, -5, "-5"},
      {1, 0, "0"},
      {1, 42, "42"},
      {5, 42, "00042"},
      {5, -5, "-0005"},
      {3, 12345, "12345"},
      {9, 7, "000000007"},
      {12, 42, "          42"},
      {10, -2147483647 - 1, "-2147483648"},
      {31, -2147483647 - 1, "                    -2147483648"},
      {31, 2147483647, "                     2147483647"},
      {-1, 42, ""},
      {32, 42, ""},
  };
  for (const Padded& c : cases) {
    char text[40];
    memset(text, 'Z', sizeof text);
    FormatIntPadded(c.index, text, c.value);
    EXPECT_STREQ(text, c.text) << c.index << ' ' << c.value;
    // Width 31 and its NUL use bytes 0 to 31, so byte 32 must be untouched.
    EXPECT_EQ(text[32], 'Z');
  }
}

// Each entry's index is its width: zeros up to 9, spaces from 10.
TEST(NumbersTest, EveryTableEntryPadsToItsIndex) {
  for (int index = 0; index < kIntFormatEntries; ++index) {
    char text[40];
    IntFormatTable[index](text, 7);
    // Index 4 expects three zeros and "7", index 12 eleven spaces and "7". Indexes 0 and 1 add no
    // padding.
    std::string expected = std::string(index > 1 ? index - 1 : 0, index < 10 ? '0' : ' ') + "7";
    EXPECT_EQ(std::string(text), expected) << index;
  }
}

}  // namespace
