// The runtime and user-interface calls the system formats and counts with,
// as the Windows ones answer them (found by probing under Wine).
#include "patchlib/platform/c_runtime.h"
#include "patchlib/platform/platform.h"

#include <gtest/gtest.h>

#include <string>
#include <string.h>

namespace {

// One int goes through `format`. The text's own length doubles as the expected return value, so a
// row needs no separate count.
struct Formatted {
  const char* format;
  int value;
  const char* text;
};

TEST(RuntimeTest, WsprintfIntegerFormats) {
  // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int before
  // the minus applies. With '#', the two prefix bytes come on top of the width: "%#08X" of 0xABC
  // gives 0X and eight digits, ten bytes in all.
  const Formatted cases[] = {
      {"%d", -42, "-42"},           {"%d", -2147483647 - 1, "-2147483648"},
      {"%01d", 42, "42"},           {"%05d", 42, "00042"},
      {"%05d", -5, "-0005"},        {"%09d", -42, "-00000042"},
      {"%03d", 12345, "12345"},     {"%05d", -2147483647 - 1, "-2147483648"},
      {"%10d", -42, "       -42"},  {"%31d", 0, "                              0"},
      {"%12d", 42, "          42"}, {"%10d", -2147483647 - 1, "-2147483648"},
      {"%x", 255, "ff"},            {"%X", -42, "FFFFFFD6"},
      {"%u", -42, "4294967254"},    {"%-5d|", -42, "-42  |"},
      {"%#x", 0, "0x0"},            {"%.5d", -42, "-0042"},  // precision counts the sign
      {"%ld", -1, "-1"},            {"%c", 'Q', "Q"},
      {"%y", 1, "y"},               {"%+d", 1, "+d"},        // no such conversion: the byte itself
      {"%%d", 1, "%d"},             {"ab%", 1, "ab"},
      // The prefix stands outside the width and the precision.
      {"%#08X", 0xABC, "0X00000ABC"}, {"%#10x|", 0xabc, "       0xabc|"},
      {"%#.5x", 0xabc, "0x00abc"},    {"%#8.5x|", 0xabc, "   0x00abc|"},
  };
  for (const Formatted& c : cases) {
    // The widest row is "%31d", 31 bytes and the NUL; a row with a longer result than 63 bytes
    // needs a larger buffer.
    char text[64];
    int length = wsprintfA(text, c.format, c.value);
    EXPECT_STREQ(text, c.text) << c.format;
    EXPECT_EQ(length, static_cast<int>(strlen(c.text))) << c.format;
  }
}

// Picks the C++ type in which FormatSized hands the value over, which must be as wide as the
// conversion reads.
enum class Size { Bits64, Bits32, Word, Pointer };

struct SizedCase {
  const char* format;
  Size size;
  uint64_t value;
  std::string text;
};

// A pointer's digits, as many as it has, zero-filled in front.
std::string PointerDigits(const std::string& digits) {
  // For "ABC" a 64-bit build adds 16 - 3 = 13 zeros and a 32-bit one 8 - 3 = 5. The digits must
  // not outnumber the pointer's own, or the unsigned subtraction wraps to a huge count.
  return std::string(2 * sizeof(void*) - digits.size(), '0') + digits;
}

// Variadic arguments carry no type, so the cast decides how many bytes are passed. A value of the
// wrong width would shift the 9 that follows it; formats with a single conversion simply leave the
// 9 unread.
int FormatSized(char* text, const SizedCase& c) {
  switch (c.size) {
    case Size::Bits64: return wsprintfA(text, c.format, c.value, 9);
    case Size::Bits32: return wsprintfA(text, c.format, static_cast<uint32_t>(c.value), 9);
    case Size::Word: return wsprintfA(text, c.format, static_cast<size_t>(c.value), 9);
    default: return wsprintfA(text, c.format, reinterpret_cast<void*>(static_cast<uintptr_t>(c.value)), 9);
  }
}

// I64 and I32 name the value's width, I alone a pointer's (as does %p); the
// 9 behind each value shows that the next conversion takes the next value.
TEST(RuntimeTest, WsprintfSizePrefixes) {
  // All bits set reads as -1 when signed, so subtracting n gives -1 - n: minus - 4 prints as -5
  // and minus - 41 as -42.
  const uint64_t minus = ~0ull;
  // Expected texts that depend on the pointer width are computed. On a 32-bit build the cast to
  // size_t cuts 0xFEDCBA987 to its low eight digits, edcba987.
  const SizedCase cases[] = {
      {"%I64X", Size::Bits64, 0x123456789ABCDEFull, "123456789ABCDEF"},
      {"%I64x %d", Size::Bits64, 0xFFFFFFFF00000001ull, "ffffffff00000001 9"},
      {"%I64d", Size::Bits64, minus - 1234567890122ull, "-1234567890123"},
      {"%I64u", Size::Bits64, minus, "18446744073709551615"},
      {"%I64d", Size::Bits64, 1ull << 63, "-9223372036854775808"},
      {"%I64i %d", Size::Bits64, minus - 4, "-5 9"},
      {"%020I64d", Size::Bits64, minus - 41, "-0000000000000000042"},
      {"%-20I64d|", Size::Bits64, 42, "42                  |"},
      {"%#I64x", Size::Bits64, 255, "0xff"},
      {"%.5I64d", Size::Bits64, 42, "00042"},
      {"%I64", Size::Bits64, 1, ""},
      {"%I32X %d", Size::Bits32, 0xDEADBEEF, "DEADBEEF 9"},
      {"%I32d", Size::Bits32, 0xFFFFFFF9, "-7"},
      {"%I32u", Size::Bits32, 0xFFFFFFFF, "4294967295"},
      {"%08I32X", Size::Bits32, 0xBEEF, "0000BEEF"},
      {"%Id %d", Size::Word, 12345, "12345 9"},
      {"%Ix", Size::Word, 0xabc, "abc"},
      {"%IX", Size::Word, 0xabc, "ABC"},
      {"%5Iu|", Size::Word, 7, "    7|"},
      {"%I6X", Size::Word, 5, "6X"},  // no width of its own: I, then the byte itself
      {"%Iq", Size::Word, 5, "q"},
      // All of a 64-bit word, where the build has them.
      {"%Iu %d", Size::Word, 0x123456789ull,
       std::to_string(static_cast<size_t>(0x123456789ull)) + " 9"},
      {"%Ix", Size::Word, 0xFEDCBA987ull, sizeof(size_t) == 8 ? "fedcba987" : "edcba987"},
      {"%p %d", Size::Pointer, 0xABC, PointerDigits("ABC") + " 9"},
      {"%p", Size::Pointer, 0, PointerDigits("0")},
      {"%20p|", Size::Pointer, 0xABC, PointerDigits("ABC") + "|"},
      {"%-p|", Size::Pointer, 0xABC, "ABC" + std::string(2 * sizeof(void*) - 3, ' ') + "|"},
      {"%#p", Size::Pointer, 0xABC, "0X" + PointerDigits("ABC")},
  };
  for (const SizedCase& c : cases) {
    SCOPED_TRACE(c.format);
    char text[64];
    EXPECT_EQ(FormatSized(text, c), static_cast<int>(c.text.size()));
    EXPECT_EQ(std::string(text), c.text);
  }
}

TEST(RuntimeTest, WsprintfStrings) {
  char text[64];
  EXPECT_EQ(wsprintfA(text, "%s%d.", "-", 0), 3);
  EXPECT_STREQ(text, "-0.");
  EXPECT_EQ(wsprintfA(text, "%s%d.", "", 12), 3);
  EXPECT_STREQ(text, "12.");
  // Both brackets and both bars count: 1 + 5 + 1 + 5 + 1 + 2 + 1 = 16.
  EXPECT_EQ(wsprintfA(text, "[%5s|%-5s|%.2s]", "abc", "abc", "abc"), 16);
  EXPECT_STREQ(text, "[  abc|abc  |ab]");
  // A null string is formatted as the six bytes of (null) instead of being read.
  EXPECT_EQ(wsprintfA(text, "%s", static_cast<const char*>(nullptr)), 6);
  EXPECT_STREQ(text, "(null)");
}

// At most 1023 bytes and the NUL; from 1023 bytes on the result is 1024.
TEST(RuntimeTest, WsprintfStopsAt1024Bytes) {
  // At the limit the result no longer equals the stored length: 1022 bytes return 1022, but 1023
  // bytes return 1024 with 1023 stored. A result of 1024 therefore means that the limit was
  // reached, not that 1024 characters are there.
  const struct {
    size_t length, stored;
    int result;
  } cases[] = {{1022, 1022, 1022}, {1023, 1023, 1024}, {1024, 1023, 1024}, {3000, 1023, 1024}};
  for (const auto& c : cases) {
    std::string text(c.length, 'a');
    // Larger than the longest input, 3000 bytes, so that output running past the limit would still
    // land in this string and show up as a changed 'Z'.
    std::string out(4096, 'Z');
    EXPECT_EQ(wsprintfA(&out[0], "%s", text.c_str()), c.result) << c.length;
    EXPECT_EQ(strlen(out.c_str()), c.stored) << c.length;
    // The NUL stands at `stored`; the byte behind it must still be the filler.
    EXPECT_EQ(out[c.stored + 1], 'Z') << c.length;
  }
  std::string out(4096, 'Z');
  std::string filler(1020, 'a');
  // 1020 filler bytes leave room for three more, so 12345 is cut to 123 and the full stop is lost.
  EXPECT_EQ(wsprintfA(&out[0], "%s%d.", filler.c_str(), 12345), 1024);
  EXPECT_EQ(std::string(out.c_str()), filler + "123");
}

// A field at the limit gives up its fill in front first, then its digits.
TEST(RuntimeTest, WsprintfFieldsAtTheLimit) {
  const std::string p1019(1019, 'p');
  const struct {
    std::string format;
    int value;
    // Each text is 1023 bytes long. "%1030d" of 12345 wants 1025 spaces but keeps 1018, which
    // leaves room for its five digits. After 1019 bytes just four are left: "%8d" of 42 keeps two
    // spaces and both digits, while 123456 has no fill to give up and loses 56. Fill behind a
    // left-aligned number is simply cut off.
    std::string text;
  } cases[] = {
      {"%2000d", 5, std::string(1022, ' ') + "5"},
      {"%1030d", 12345, std::string(1018, ' ') + "12345"},
      {"%01030d", -12345, "-" + std::string(1017, '0') + "12345"},
      {"%.1030d", 7, std::string(1022, '0') + "7"},
      {"%-1030d|", 12345, "12345" + std::string(1018, ' ')},
      {p1019 + "%8d", 42, p1019 + "  42"},
      {p1019 + "%08d", 42, p1019 + "0042"},
      {p1019 + "%d", 123456, p1019 + "1234"},
  };
  for (const auto& c : cases) {
    std::string out(4096, 'Z');
    // The failure message gives the format's size, since some formats here are over a thousand
    // bytes long.
    EXPECT_EQ(wsprintfA(&out[0], c.format.c_str(), c.value), 1024) << c.format.size() << " " << c.value;
    EXPECT_EQ(std::string(out.c_str()), c.text) << c.format.size() << " " << c.value;
  }
}

TEST(RuntimeTest, ItoaRadixes) {
  // A minus sign appears in radix 10 alone. The other radixes take the value as unsigned 32 bits,
  // so -42 becomes 4294967254, which is ffffffd6 in radix 16.
  const struct {
    int value, radix;
    const char* text;
  } cases[] = {
      {0, 10, "0"},          {42, 10, "42"},   {-42, 10, "-42"},
      {-2147483647 - 1, 10, "-2147483648"},    {2147483647, 10, "2147483647"},
      {255, 16, "ff"},       {-42, 16, "ffffffd6"},                {42, 2, "101010"},
      {-42, 8, "37777777726"},                 {-2147483647 - 1, 36, "zik0zk"},
      {-42, 2, "11111111111111111111111111010110"},
  };
  for (const auto& c : cases) {
    // Radix 2 needs the most room: 32 digits and the NUL.
    char text[40];
    // Both sides are char pointers, so this compares addresses: the result must be the buffer
    // passed in.
    EXPECT_EQ(itoa(c.value, text, c.radix), text);
    EXPECT_STREQ(text, c.text) << c.value << " radix " << c.radix;
  }
}

TEST(RuntimeTest, AtoiWrapsModulo2To32) {
  // Leading white space and one sign are accepted, and reading stops at the first byte that is no
  // digit, so "0X1F" gives 0. Overflow wraps instead of clamping: 3000000000 - 4294967296 =
  // -1294967296.
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"42", 42},   {" -17", -17},  {"\t\n\v\f\r 5", 5}, {"+7", 7},   {"- 5", 0},
      {"", 0},      {"0X1F", 0},    {"2147483648", -2147483647 - 1}, {"-2147483649", 2147483647},
      {"3000000000", -1294967296},  {"4294967296", 0},   {"12345678901234567890", -350287150},
  };
  for (const auto& c : cases) EXPECT_EQ(RuntimeAtoi(c.text), c.value) << c.text;
}

// The Windows runtime's sequences, seed for seed.
TEST(RuntimeTest, GeneratorSequences) {
  const struct {
    unsigned int seed;
    int draws[6];
  } cases[] = {
      {1, {41, 18467, 6334, 26500, 19169, 15724}},
      {0, {38, 7719, 21238, 2437, 8855, 11797}},
      {12345, {7584, 19164, 25795, 22125, 5828, 23405}},
      {0xFFFFFFFFu, {35, 29739, 3374, 11141, 31308, 7870}},
  };
  for (const auto& c : cases) {
    // Seeding restarts the sequence that RuntimeRand continues, so the rows do not depend on each
    // other or on earlier draws.
    RuntimeSrand(c.seed);
    for (int draw : c.draws) EXPECT_EQ(RuntimeRand(), draw) << c.seed;
  }
  // A fixed seed keeps the range check repeatable. The draws must stay within 0 to 32767, and the
  // highest must come close to the top, which a generator with too small a range would fail.
  RuntimeSrand(7);
  int highest = 0;
  for (int i = 0; i < 100000; ++i) {
    int draw = RuntimeRand();
    // ASSERT ends the test at the first bad draw, where EXPECT could report up to 100,000 of them.
    ASSERT_GE(draw, 0);
    ASSERT_LE(draw, 32767);
    if (draw > highest) highest = draw;
  }
  EXPECT_GT(highest, 32700);
}

}  // namespace
