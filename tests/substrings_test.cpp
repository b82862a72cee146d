/*
 * Runs the substring and path functions over tables of inputs and expected results. The search and
 * collapse tables are also put to the plain reference versions, so that both sides must meet the
 * same expectations. Code-page dependent cases run inside a CodePage scope, which sets the page
 * before the calls and puts the former one back afterwards.
 */
#include "patchlib/text/substrings.h"
#include "tests/support.h"
#include "tests/text_reference.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

struct SearchCase {
  const char* text;
  const char* pattern;
  int exact, folded;
};

TEST(SubstringsTest, FindStringAndFindStringNoCase) {
  // 0x11 and '1', '@' and '`', '[' and '{', 0xC4 and 0xE4 differ just in bit 0x20, so folding by
  // that bit alone would wrongly match them. "aaab" with "aab" needs the search to start again one
  // byte after a partial match. In "xaXA" the exact "XA" is at 2, while the folded search already
  // stops at 0.
  const SearchCase cases[] = {
      {"hello", "lo", 3, 3},      {"lo", "hello", -1, -1},   {"hello", "", 0, 0},
      {"", "", 0, 0},             {"abc", "abc", 0, 0},      {"hello", "LO", -1, 3},
      {"HELLO", "lo", -1, 3},     {"L-O", "l-o", -1, 0},     {"\x11", "1", -1, -1},
      {"a@b", "`", -1, -1},       {"[{", "{", 1, 1},         {"\xC4\xE4", "\xE4", 1, 1},
      {"aaab", "aab", 1, 1},      {"xaXA", "XA", 2, 0},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " / " << c.pattern);
    EXPECT_EQ(FindString(c.text, c.pattern), c.exact);
    EXPECT_EQ(ReferenceFindString(c.text, c.pattern), c.exact);
    EXPECT_EQ(FindStringNoCase(c.text, c.pattern), c.folded);
  }
}

TEST(SubstringsTest, FindChar) {
  struct Case {
    const char* text;
    char ch;
    int at;
  };
  // The terminator is not part of the text: looking for '\0' gives -1, where strchr would find it.
  // The 0x95 case covers a byte that is negative where char is signed.
  const Case cases[] = {{"hello", 'l', 2}, {"hello", 'z', -1}, {"", 'a', -1},
                        {"hello", '\0', -1}, {"a\x95", '\x95', 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FindChar(c.text, c.ch), c.at);
  }
}

TEST(SubstringsTest, EnsureTrailingBackslash) {
  struct Case {
    const char* path;
    const char* result;
  };
  const Case cases[] = {
      {"c:\\dir", "c:\\dir\\"},
      {"c:\\dir\\", "c:\\dir\\"},
      {"\x95\x5C", "\x95\x5C"},  // a trail byte 0x5C counts as a backslash
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The byte before the path is no backslash: looking at it would append.
    char buffer[16] = "x";
    strcpy(buffer + 1, c.path);
    EnsureTrailingBackslash(buffer + 1);
    EXPECT_STREQ(buffer + 1, c.result);
  }
}

struct InsertCase {
  const char* name;
  int position;
  const char* source;
  int count;
  // A std::string with an explicit length, since the expected bytes include zeros that would end a
  // C string early.
  std::string result;
};

TEST(SubstringsTest, InsertBytes) {
  // The buffer keeps its size: inserting "XY" at 1 moves "bcd" up by two and pushes both zeros
  // out, giving "aXYbcd" with no terminator. At 4 there is room for just two of the three source
  // bytes. A position of 6 or more, or a negative position or count, changes nothing.
  const InsertCase cases[] = {
      {"terminator falls off", 1, "XY", 2, std::string("aXYbcd", 6)},
      {"only what fits", 4, "XYZ", 3, std::string("abcdXY", 6)},
      {"at the end", 6, "XY", 2, std::string("abcd\0\0", 6)},
      {"past the end", 9, "XY", 2, std::string("abcd\0\0", 6)},
      {"at the start", 0, "X", 1, std::string("Xabcd\0", 6)},
      {"negative position", -1, "XY", 2, std::string("abcd\0\0", 6)},
      {"negative count", 1, "XY", -2, std::string("abcd\0\0", 6)},
      {"whole buffer", 0, "UVWXYZ", 6, std::string("UVWXYZ", 6)},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The initializer fills the rest with zeros, so the six bytes handed over are "abcd" and two
    // zeros.
    char buffer[8] = "abcd";
    buffer[6] = '#';  // past the 6-byte buffer: never touched
    InsertBytes(c.position, buffer, 6, c.source, c.count);
    EXPECT_EQ(std::string(buffer, 6), c.result);
    EXPECT_EQ(buffer[6], '#');
  }
}

// One call may leave a reference for the next: "a\b\..\..\c" becomes "a\..\c", and the second call
// makes that "c". Equal neighbouring strings mean that the call must report no change.
struct CollapseCase {
  const char* path;
  const char* first;   // after one call
  const char* second;  // after a second call
};

void ExpectCollapses(const CollapseCase& c) {
  SCOPED_TRACE(c.path);
  char path[64], plain[64];
  strcpy(path, c.path);
  strcpy(plain, c.path);
  // The expected return value is derived from the table: true exactly when the path and its
  // expected result differ.
  EXPECT_EQ(CollapseParentRefs(path), strcmp(c.path, c.first) != 0);
  EXPECT_EQ(ReferenceCollapseParentRefs(plain), strcmp(c.path, c.first) != 0);
  EXPECT_STREQ(path, c.first);
  EXPECT_STREQ(plain, c.first);
  EXPECT_EQ(CollapseParentRefs(path), strcmp(c.first, c.second) != 0);
  EXPECT_STREQ(path, c.second);
}

TEST(SubstringsTest, CollapseParentRefs) {
  const CollapseCase cases[] = {
      {"a\\b\\..\\c", "a\\c", "a\\c"},
      {"..\\a\\..\\b", "..\\b", "..\\b"},
      {"a\\b", "a\\b", "a\\b"},
      {"a\\b\\..\\..\\c", "a\\..\\c", "c"},
      {"a\\b\\..", "a\\", "a\\"},
      {"a\\..", "", ""},
      {"c:\\..\\x", "x", "x"},
      {"a\\..b\\c", "\\c", "\\c"},  // the b goes with the reference
      {"\\..\\x", "x", "x"},
      {"..\\..\\x", "..\\..\\x", "..\\..\\x"},
      {"..\\a\\b\\..\\..\\c", "..\\a\\..\\c", "..\\c"},
      {"a\\.b\\c", "a\\.b\\c", "a\\.b\\c"},
      {"a/b/../c", "a/b/../c", "a/b/../c"},  // '/' is an ordinary byte
      {"", "", ""},
      {"..\\", "..\\", "..\\"},
      {"a\\..\\..\\b", "..\\b", "..\\b"},
  };
  for (UINT page : {1252u, 932u}) {
    CodePage codePage(page);
    for (const CollapseCase& c : cases) ExpectCollapses(c);
  }
}

// Under 932 a lead byte takes the next byte with it: a trail byte 0x5C is
// no separator, and a lead byte before the terminator stays.
TEST(SubstringsTest, CollapseParentRefsKeepsDoubleByteCharacters) {
  CodePage codePage(932);
  // In the second case 0x95 0x5C is one character, so no separator stands before ".." and the path
  // stays whole.
  const CollapseCase cases[] = {
      {"a\\..\\\x95\\\\..\\x", "x", "x"},
      {"\x95\\..\\x", "\x95\\..\\x", "\x95\\..\\x"},
      {"a\\\x95\\\\..\\b", "a\\b", "a\\b"},
      {"a\\b\x95", "a\\b\x95", "a\\b\x95"},
      {"a\\b\\..\\\x95", "a\\\x95", "a\\\x95"},
      {"\x82\xA0\\..\\x", "x", "x"},
  };
  for (const CollapseCase& c : cases) ExpectCollapses(c);
  // Under 1252 the same 0x95 0x5C is two characters, the second a separator.
  CodePage single(1252);
  ExpectCollapses({"\x95\\..\\x", "x", "x"});
}

}  // namespace
