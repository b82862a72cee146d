#include "patchlib/text/character_sets.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CaseChange {
  const char* name;
  std::string text, lower932, upper932, lower1252, upper1252;
};

// The same texts under both code pages: only 932 keeps pairs whole.
const CaseChange kCaseChanges[] = {
    {"ascii", "ABC def", "abc def", "ABC DEF", "abc def", "ABC DEF"},
    {"trail byte keeps its case", "\x83\x41\x42", "\x83\x41\x62", "\x83\x41\x42", "\x83\x61\x62",
     "\x83\x41\x42"},
    {"lower trail byte", "\x83\x61\x61", "\x83\x61\x61", "\x83\x61\x41", "\x83\x61\x61", "\x83\x41\x41"},
    {"bytes 0xC1 to 0xDA", "\xC1\xC8\xDA", "\xC1\xC8\xDA", "\xC1\xC8\xDA", "\xC1\xC8\xDA", "\xC1\xC8\xDA"},
    {"pair of lead-range bytes", "\x83\x83Z", "\x83\x83z", "\x83\x83Z", "\x83\x83z", "\x83\x83Z"},
    {"lead byte last", "aZ\x82", "az\x82", "AZ\x82", "az\x82", "AZ\x82"},
    {"empty", "", "", "", "", ""},
};

std::string Changed(char* (*change)(char*), const std::string& text) {
  std::string buffer = text + '\0' + "Zz";  // a NUL, then bytes that must stay
  EXPECT_EQ(change(&buffer[0]), &buffer[0]);
  EXPECT_EQ(buffer.substr(text.size()), std::string("\0Zz", 3));
  return buffer.substr(0, text.size());
}

TEST(CharacterSetsTest, CaseChangesUnder932And1252) {
  for (const CaseChange& c : kCaseChanges) {
    SCOPED_TRACE(c.name);
    {
      CodePage page(932);
      EXPECT_EQ(Changed(ToLowerAscii, c.text), c.lower932);
      EXPECT_EQ(Changed(ToUpperAscii, c.text), c.upper932);
    }
    CodePage page(1252);
    EXPECT_EQ(Changed(ToLowerAscii, c.text), c.lower1252);
    EXPECT_EQ(Changed(ToUpperAscii, c.text), c.upper1252);
  }
}

struct Position {
  const char* name;
  std::string text;
  LONG index;
  int local932, exact932;  // under 1252 both are always single-byte
};

const Position kPositions[] = {
    {"lead byte", "\x82\xA0", 0, kLeadByte, kLeadByte},
    {"trail after lead", "\x83\x41", 1, kTrailByte, kTrailByte},
    {"trail-range byte after a space", " \x41", 1, kSingleByte, kSingleByte},
    {"second byte of 0x83 0x83", "\x83\x83\x41", 1, kLeadByte, kTrailByte},
    {"after the pair 0x83 0x83", "\x83\x83\x41", 2, kTrailByte, kSingleByte},
    {"first byte of the pair 0x83 0x83", "\x83\x83\x41", 0, kLeadByte, kLeadByte},
    // Nothing before byte 0: a trail-range byte there stands alone.
    {"trail-range byte first", "\x41", 0, kSingleByte, kSingleByte},
    {"0xA0 is no lead byte", "\xA0\x41", 1, kSingleByte, kSingleByte},
    {"0x9F 0x41 pairs", "\x82\x9F\x41", 2, kTrailByte, kSingleByte},
    {"NUL after a lead byte", std::string("\x82\0", 2), 1, kSingleByte, kSingleByte},
    {"negative index", "\x82", -1, kSingleByte, kSingleByte},
};

TEST(CharacterSetsTest, PositionStatesUnder932And1252) {
  for (const Position& c : kPositions) {
    SCOPED_TRACE(c.name);
    // Only the bytes of the text exist: a sanitizer catches any read before it.
    std::string text = c.text;
    {
      CodePage page(932);
      EXPECT_EQ(IsDbcsPosition(text.data(), c.index), c.local932);
      EXPECT_EQ(GetDbcsStateAt(text.data(), c.index), c.exact932);
      // The pointer form looks one byte back: only where one exists.
      if (c.index > 0) {
        EXPECT_EQ(IsDbcsPosition(text.data() + c.index), c.local932);
      }
    }
    CodePage page(1252);
    EXPECT_EQ(IsDbcsPosition(text.data(), c.index), kSingleByte);
    EXPECT_EQ(GetDbcsStateAt(text.data(), c.index), kSingleByte);
  }
}

TEST(CharacterSetsTest, ExactStateWalksAcrossNul) {
  CodePage page(932);
  const char bytes[] = {'\x83', '\0', '\x83', '\x83'};
  EXPECT_EQ(GetDbcsStateAt(bytes, 1), kSingleByte);  // NUL is no trail byte
  EXPECT_EQ(GetDbcsStateAt(bytes, 2), kLeadByte);
  EXPECT_EQ(GetDbcsStateAt(bytes, 3), kTrailByte);
}

// Every code up to 0xFFFF, as the Windows runtime's character-type data for
// 932 answers: the ASCII digits and the full-width digits 0x824F to 0x8258.
TEST(CharacterSetsTest, DigitsUnder932AreAsciiAndFullWidth) {
  CodePage page(932);
  for (DWORD code = 0; code <= 0xFFFF; ++code) {
    bool digit = (code >= '0' && code <= '9') || (code >= 0x824F && code <= 0x8258);
    ASSERT_EQ(IsMbcDigit(code), digit ? 1 : 0) << std::hex << code;
  }
  // Only the low 16 bits name the character.
  EXPECT_EQ(IsMbcDigit(0x1824F), 1);
  EXPECT_EQ(IsMbcDigit(0xFFFF8258u), 1);
  EXPECT_EQ(IsMbcDigit(0x10030), 0);  // 0x00 0x30 is no one character
  EXPECT_EQ(IsMbcDigit(0x4F82), 0);   // bytes the wrong way round
}

// Under 1252 no double-byte code is a digit. (The single bytes 0x80 to 0xFF
// are left out: Wine marks the superscripts 0xB2, 0xB3 and 0xB9 as digits,
// Windows' C-locale table does not.)
TEST(CharacterSetsTest, DigitsUnder1252AreAsciiOnly) {
  CodePage page(1252);
  for (DWORD code = 0; code <= 0xFFFF; ++code) {
    if (code >= 0x80 && code <= 0xFF) continue;
    ASSERT_EQ(IsMbcDigit(code), code >= '0' && code <= '9' ? 1 : 0) << std::hex << code;
  }
}

struct SjisCase {
  DWORD code, jis, euc;
};

TEST(CharacterSetsTest, ConvertsListedShiftJisCodes) {
  const SjisCase cases[] = {
      {0xA082, 0x2224, 0xA2A4},  // 0x82 0xA0
      {0x9F88, 0x2130, 0xA1B0},  // 0x88 0x9F
      {0x5C95, 0x3D49, 0xBDC9},  // 0x95 0x5C, a trail byte that is '\'
      {0x4081, 0x2121, 0xA1A1},  // 0x81 0x40, the first code
      {0xFCEF, 0x7E7E, 0xFEFE},  // 0xEF 0xFC, the last code
      {0xFFFF4081u, 0x2121, 0xA1A1},  // higher bits ignored
  };
  for (const SjisCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ConvertSjisCode(c.code, kJisX0208), c.jis);
    EXPECT_EQ(ConvertSjisCode(c.code, kEucJp), c.euc);
  }
}

struct SjisPair {
  DWORD sjis, eucJp;  // first byte high
};

const SjisPair kIconvTable[] = {
#include "tests/data/sjis_to_eucjp.inc"
};

// Against the C library's iconv, through the table it gave.
TEST(CharacterSetsTest, ConvertsEveryJisX0208CodeAsIconvDoes) {
  ASSERT_EQ(sizeof kIconvTable / sizeof kIconvTable[0], 6879u);
  for (const SjisPair& pair : kIconvTable) {
    DWORD code = (pair.sjis >> 8) | ((pair.sjis & 0xFF) << 8);
    DWORD euc = (pair.eucJp >> 8) | ((pair.eucJp & 0xFF) << 8);
    ASSERT_EQ(ConvertSjisCode(code, kEucJp), euc) << std::hex << pair.sjis;
    ASSERT_EQ(ConvertSjisCode(code, kJisX0208), euc - 0x8080) << std::hex << pair.sjis;
  }
}

}  // namespace
