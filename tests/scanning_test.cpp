/*
 * Checks the matching, searching, copying, skipping and option functions against tables of
 * expected results, and several of them also against slow reference versions. The searches and the
 * replace-all further run on thousands of generated texts, where the reference supplies the
 * expected answer. The generator is seeded with fixed numbers, so a failing round comes back on
 * the next run. Replace-all tests share a fixture with two global blocks, one for the function
 * under test and one for the reference. They compare the block's size as well as its text, because
 * growth resizes the block.
 */
#include "patchlib/text/scanning.h"
#include "tests/text_reference.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

struct WordCase {
  const char* name;
  const char* text;
  const char* word;
  int matchWord, matchPrefix;
};

TEST(ScanningTest, MatchWordAndPrefix) {
  // The two answers part where the word goes on: "copyx" has the prefix copy but not the word.
  // Bytes 0x82 and TAB end a word, while 0x7F continues it.
  const WordCase cases[] = {
      {"terminator ends the word", "copy", "copy", 1, 1},
      {"space ends the word", "copy a.txt", "copy", 1, 1},
      {"a letter does not", "copyx", "copy", 0, 1},
      {"text shorter than the word", "cop", "copy", 0, 0},
      {"TAB is a blank", "copy\tx", "copy", 1, 1},
      {"a high byte is a blank", "copy\x82\xA0", "copy", 1, 1},
      {"0x7F is not", "copy\x7F", "copy", 0, 1},
      {"differs at the start", "xcopy", "copy", 0, 0},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MatchWord(c.text, c.word), c.matchWord);
    EXPECT_EQ(MatchPrefix(c.text, c.word), c.matchPrefix);
  }
}

std::string Repeat(const char* piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// `count` limits where a match may begin, not where it ends, so `at` can be at most count - 1.
struct FindCase {
  const char* name;
  std::string buffer;  // a terminator always follows
  DWORD count;
  const char* pattern;
  int at;  // -1: not found
  char quote;
};

// FindInBuffer for every case with quote 0 that holds no NUL byte, and
// FindUnquoted for all, each held against the plain steps as well.
TEST(ScanningTest, FindInBufferAndFindUnquoted) {
  // A quote byte flips the state before the comparison at its own position. That is why an opening
  // quote cannot match and a closing one can: in "ab" with its quotes, the pattern of one quote is
  // found at 3, not at 0. The row with a NUL quote gives the string's length explicitly, since the
  // literal would otherwise end at its first NUL.
  const FindCase cases[] = {
      {"count 0 finds nothing", "abc", 0, "a", -1, 0},
      {"last counted position", "abc", 3, "c", 2, 0},
      {"match runs past the count", "abcd", 3, "cd", 2, 0},
      {"runs past the count and differs", "abce", 3, "cd", -1, 0},
      {"pattern longer than the buffer", "ab", 2, "abc", -1, 0},
      {"first of several", "xxabxab", 7, "ab", 2, 0},
      {"rare byte seen before a match", "zzqzqaq", 7, "aq", 5, 0},
      {"quoted one passed over", "a \"x\" x", 7, "x", 6, '"'},
      {"opening quote never matches", "\"ab\"", 4, "\"", 3, '"'},
      {"closing quote can match", "\"a\"b", 4, "\"b", 2, '"'},
      {"unclosed quote hides the rest", "a\"bxb", 5, "x", -1, '"'},
      {"any byte serves as quote", "x\x95x\x95x", 5, "x", 0, '\x95'},
      {"quote flips before the first test", "\x95x\x95x", 4, "x", 3, '\x95'},
      {"a NUL quote", std::string("a\0x\0x", 5), 5, "x", 4, '\0'},
      // The rare byte turns up everywhere: the search goes on by skips.
      {"found after many false candidates", Repeat("ab", 50) + "abb", 103, "abb", 100, 0},
      {"skips past the count", Repeat("ab", 50) + "abb", 102, "abb", 100, 0},
      {"skips find none", Repeat("ab", 50) + "ab", 102, "abb", -1, 0},
      {"skips between quotes", Repeat("ab", 50) + "\"abb\"abb", 108, "abb", 105, '"'},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    const char* buffer = c.buffer.c_str();
    // The count goes in as the bytes to search and comes back as the bytes from the match on, so
    // each search needs its own copy.
    DWORD remaining = c.count, reference = c.count;
    const char* hit = FindUnquoted(buffer, c.pattern, &remaining, c.quote);
    EXPECT_EQ(hit, ReferenceFindUnquoted(buffer, c.pattern, &reference, c.quote));
    EXPECT_EQ(hit ? hit - buffer : -1, c.at);
    // A match at 2 with a count of 7 leaves 5; a failed search must leave the count as it was.
    EXPECT_EQ(remaining, c.at < 0 ? c.count : c.count - c.at);
    // With quote 0 and no NUL in the text, no quote ever opens, so the plain search must give the
    // same answer. A NUL would open one and let the two differ.
    if (c.quote == 0 && c.buffer.find('\0') == std::string::npos) {
      remaining = c.count;
      hit = FindInBuffer(buffer, c.pattern, &remaining);
      EXPECT_EQ(hit ? hit - buffer : -1, c.at);
      EXPECT_EQ(remaining, c.at < 0 ? c.count : c.count - c.at);
    }
  }
}

// A small generator, the same on both targets.
struct Random {
  // The whole state of the generator; the same start value gives the same texts.
  uint32_t state;
  // Returns 0 to n - 1, and n must not be 0. The step wraps modulo 2^32, and the low eight bits
  // are dropped because they repeat in short cycles. From state 7 the next state is 3429651764;
  // shifted it is 13397077, and Below(40) returns 37.
  uint32_t Below(uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  }
  // Takes one draw for each byte. A letter listed twice comes up twice as often: in "ab\"a" half
  // the draws give an a.
  std::string Text(const char* alphabet, size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += alphabet[Below(static_cast<uint32_t>(strlen(alphabet)))];
    return text;
  }
};

// Texts over small alphabets give many near matches and quotes; patterns
// up to 5 bytes that the rare-byte search must not miss.
TEST(ScanningTest, SearchesAgreeWithThePlainStepsOnManyTexts) {
  Random random{7};
  for (int round = 0; round < 3000; ++round) {
    std::string text = random.Text("ab\"a", random.Below(40));
    // The added 1 keeps the pattern from being empty.
    std::string pattern = random.Text("ab\"", 1 + random.Below(5));
    // The count may equal the text's size but not exceed it, so the search starts no match beyond
    // the terminator.
    DWORD count = text.empty() ? 0 : random.Below(static_cast<uint32_t>(text.size()) + 1);
    SCOPED_TRACE(text + " / " + pattern + " / " + std::to_string(count));
    DWORD fast = count, plain = count;
    ASSERT_EQ(FindInBuffer(text.c_str(), pattern.c_str(), &fast),
              ReferenceFindInBuffer(text.c_str(), pattern.c_str(), &plain));
    ASSERT_EQ(fast, plain);
    // The first pair of searches has changed both counts, so they are set again before the quoted
    // pair.
    fast = plain = count;
    ASSERT_EQ(FindUnquoted(text.c_str(), pattern.c_str(), &fast, '"'),
              ReferenceFindUnquoted(text.c_str(), pattern.c_str(), &plain, '"'));
    ASSERT_EQ(fast, plain);
  }
}

// `result` counts the source bytes passed over, quotes included, and not the length of `field`: "x
// y" in quotes gives 5 for a field of 3 bytes.
struct CopyCase {
  const char* name;
  std::string source;
  const char* delimiters;
  char quote;
  std::string field;
  int result;
};

TEST(ScanningTest, CopyField) {
  // A closing quote ends the quoted part before the delimiters are tested, so with the quote
  // itself as delimiter the copy stops at 2, on the closing one. Unlike in FindUnquoted, a quote
  // byte of 0x95 is copied as plain text. The literal with the control byte is split because \x01c
  // would be read as a single escape.
  const CopyCase cases[] = {
      {"stops at a delimiter", "a;b", ";", '"', "a", 1},
      {"stops at a blank", "ab cd", ";", '"', "ab", 2},
      {"blank inside quotes is copied", "\"x y\" z", "", '"', "x y", 5},
      {"delimiter inside quotes is copied", "\"a,b\",c", ",", '"', "a,b", 5},
      {"quote in the delimiters stops at the closing one", "\"a\"b", "\"", '"', "a", 2},
      {"unbalanced quote ends at the terminator", "\"ab cd", "", '"', "ab cd", 6},
      {"empty field", ",x", ",", '"', "", 0},
      {"high quote byte is never recognised", "\x95x y\x95", "", '\x95', "\x95x", 2},
      {"NUL quote is never recognised", "ab c", "", '\0', "ab", 2},
      {"high bytes are copied", "\x82\xA0\x82\xA2 x", "", '"', "\x82\xA0\x82\xA2", 4},
      {"control byte stops", "ab\x01" "c", "", '"', "ab", 2},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Copying drops quotes and adds nothing but the NUL, so the source's size plus one is enough.
    std::vector<char> field(c.source.size() + 1, '#'), plain(c.source.size() + 1, '#');
    EXPECT_EQ(CopyField(c.source.c_str(), field.data(), c.delimiters, c.quote), c.result);
    EXPECT_EQ(std::string(field.data()), c.field);
    EXPECT_EQ(ReferenceCopyField(c.source.c_str(), plain.data(), c.delimiters, c.quote), c.result);
    EXPECT_EQ(std::string(plain.data()), c.field);
  }
}

struct TokenCase {
  const char* name;
  const char* source;
  const char* token;
};

TEST(ScanningTest, CopyToken) {
  const TokenCase cases[] = {
      {"up to a space", "abc def", "abc"},
      {"leading space copies nothing", " abc", ""},
      {"high bytes belong to the token", "\x82\xA0\xFF\x80 x", "\x82\xA0\xFF\x80"},
      {"up to the terminator", "abc", "abc"},
      {"up to a TAB", "a\tb", "a"},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    char token[16];
    // The filler holds no NUL, so the terminator must come from CopyToken, even for an empty
    // token.
    memset(token, '#', sizeof token);
    EXPECT_EQ(CopyToken(c.source, token), static_cast<int>(strlen(c.token)));
    EXPECT_STREQ(token, c.token);
  }
}

enum SkipKind { kBlanks, kField, kToken };

// `at` is the offset where skipping ends, and `lines` is how much the line counter must go up.
struct SkipCase {
  const char* name;
  SkipKind kind;
  std::string text;
  size_t at;
  int lines;
};

TEST(ScanningTest, Skips) {
  // Skipping blanks also passes over a NUL, so each text ends in a byte that is no blank and stops
  // it. In "ab, \rcd" the field, its comma, the space and the CR are passed, which gives offset 5
  // and one line.
  const SkipCase cases[] = {
      {"CRs counted, LFs not", kBlanks, "\r\n\r\n  x", 6, 2},
      {"terminator does not stop", kBlanks, std::string(" \0 x", 4), 3, 0},
      {"nothing to skip", kBlanks, "x", 0, 0},
      {"comma inside the field", kField, "12,34", 3, 0},
      {"space before the comma", kField, "12 ,34", 3, 0},
      {"blank after the comma", kField, "ab, \rcd", 5, 1},
      {"only the first comma", kField, "a,,b", 2, 0},
      {"token then blanks", kToken, "ab,cd \r\r x", 9, 2},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.name);
    const char* text = c.text.c_str();
    // Starting at 10 instead of 0 shows that the functions add to the counter and do not reset it.
    int lines = 10;
    const char* end = c.kind == kBlanks  ? SkipBlanks(text, &lines)
                      : c.kind == kField ? SkipField(text, &lines)
                                         : SkipToken(text, &lines);
    EXPECT_EQ(end - text, static_cast<ptrdiff_t>(c.at));
    EXPECT_EQ(lines, 10 + c.lines);
  }
}

TEST(ScanningTest, HasOption) {
  struct Case {
    const char* commandLine;
    char letter;
    int present;
  };
  // An upper-case letter also finds the lower-case switch, but v does not find -V. A switch needs
  // no blank before it, so the /x in a path counts. Letter 0 must not match the terminator behind
  // a trailing dash.
  const Case cases[] = {
      {"prog -v", 'V', 1}, {"prog -v", 'v', 1}, {"prog -V", 'v', 0}, {"prog /F", 'F', 1},
      {"-", '-', 0},       {"v", 'v', 0},       {"c:/x/y", 'x', 1},  {"prog -", 'v', 0},
      {"", 'v', 0},        {"x-", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    EXPECT_EQ(HasOption(c.commandLine, c.letter), c.present);
  }
}

// Letter 0 asks for the first argument that is no switch, and `at` is then the offset where that
// argument ended.
struct OptionCase {
  const char* name;
  const char* commandLine;
  char letter;
  const char* value;
  int at;  // -1: null
};

TEST(ScanningTest, GetOption) {
  // With a letter the result is null in these rows whether or not the switch is there, so the
  // value alone tells. For a quoted argument the result points at the closing quote, not behind
  // it: offset 12 for "my file.txt". Empty text returns its own start, while text of nothing but
  // spaces or switches returns null.
  const OptionCase cases[] = {
      {"value attached", "prog -oout.txt -v", 'o', "out.txt", -1},
      {"option absent", "prog -oout.txt -v", 'q', "", -1},
      {"value must follow directly", "-f name.txt", 'f', "", -1},
      {"upper letter takes the lower switch", "/Fx", 'F', "x", -1},
      {"high byte ends the value", "-fab\x82\xA0", 'f', "ab", -1},
      {"first switch wins", "-fa -fb", 'f', "a", -1},
      {"positional after a switch", "  -v file.txt rest", 0, "file.txt", 13},
      {"quoted", "\"my file.txt\" x", 0, "my file.txt", 12},
      {"unclosed quote", "\"my file", 0, "my file", 8},
      {"empty quotes", "\"\"", 0, "", 1},
      {"only spaces", "   ", 0, "", -1},
      {"only a switch", "-v", 0, "", -1},
      {"switch and spaces", "-v  ", 0, "", -1},
      {"empty text", "", 0, "", 0},
      {"TAB is taken, not skipped", "\tabc", 0, "\tabc", 4},
      {"first byte taken whatever it is", "\x82\xA0x y", 0, "\x82", 1},
      {"TAB after a switch begins the argument", "-v\tx", 0, "\tx", 4},
      {"word ends at a high byte", "ab\x82\xA0", 0, "ab", 2},
      {"quote inside a word is a byte", "a\"b c", 0, "a\"b", 3},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    char value[32], plain[32];
    // With the filler in place, an absent option passes only if GetOption itself writes the empty
    // string.
    memset(value, '#', sizeof value);
    const char* at = GetOption(c.commandLine, c.letter, value);
    EXPECT_STREQ(value, c.value);
    EXPECT_EQ(at ? at - c.commandLine : -1, c.at);
    EXPECT_EQ(ReferenceGetOption(c.commandLine, c.letter, plain), at);
    EXPECT_STREQ(plain, c.value);
  }
}

// This differs from an option that is merely absent, which empties the value.
TEST(ScanningTest, NullCommandLineHoldsNoOptionAndLeavesTheValue) {
  char value[8] = "keep";
  EXPECT_EQ(GetOption(nullptr, 0, value), nullptr);
  EXPECT_EQ(GetOption(nullptr, 'v', value), nullptr);
  EXPECT_STREQ(value, "keep");
  EXPECT_EQ(HasOption(nullptr, 'v'), 0);
}

// A block holding `text`, released at the end of the test.
struct ReplaceTest : testing::Test {
  // Both blocks start zeroed because the destructor hands them to BlockFree even in tests that
  // never fill `plain`.
  GlobalBlock block{};
  GlobalBlock plain{};
  ~ReplaceTest() override {
    BlockFree(&block);
    BlockFree(&plain);
  }
  // The text must fit into `size` bytes. ASSERT needs a function returning void, and a failure
  // leaves just this helper, not the test that called it.
  void Fill(GlobalBlock* target, UINT flags, DWORD size, const std::string& text) {
    ASSERT_EQ(BlockAlloc(target, flags, size), 1);
    memcpy(target->data, text.data(), text.size());
  }
  // Takes the length from the caller because the block's text need not end in a NUL.
  std::string Text(const GlobalBlock& from, int length) {
    return std::string(reinterpret_cast<const char*>(from.data), length);
  }
};

struct ReplaceCase {
  const char* name;
  std::string text;
  const char* oldText;
  const char* newText;
  char quote;
  std::string result;
};

// Each case in a 256-byte fixed block and in a moveable one; growing ones
// leave the block exactly as long as the result.
TEST_F(ReplaceTest, ReplacesAsTheStepsDo) {
  // After a replacement the search goes on at the replacement's first byte. With ab to a, "aabbb"
  // becomes "aabb", "aab" and then "aa", as the new a joins the b behind it. In the row with the
  // quotes, the inserted quote is read again and opens, the next one closes, and the third hides
  // the last a.
  const ReplaceCase cases[] = {
      {"shrinks without a resize", "abcabc", "ab", "x", '"', "xcxc"},
      {"grows", "a,a", "a", "bb", '"', "bb,bb"},
      {"runs of spaces collapse", "a    b", "  ", " ", '"', "a b"},
      {"quoted one kept", "x \"x\" y x", "x", "y", '"', "y \"x\" y y"},
      {"replacement's quotes count from the restart", "a\"b\"a", "a", "\"", '"', "\"\"b\"a"},
      {"only the closing quote matches", "\"a\"", "\"", "'", '"', "\"a'"},
      {"occurrence formed with the bytes after it", "aabbb", "ab", "a", '"', "aa"},
      {"growing occurrence formed with the bytes after it", "abb", "ab", "bba", '"', "bbbba"},
      {"occurrence at the very end", "xxab", "ab", "", '"', "xx"},
      {"replaced by nothing", "aaaa", "a", "", '"', ""},
      {"none", "hello", "xyz", "q", '"', "hello"},
      {"same length", "abab", "ab", "ba", '"', "baba"},
      {"high bytes as plain bytes", "\x82\xA0\x82\xA0", "\xA0\x82", "!", '"', "\x82!\xA0"},
  };
  // GMEM_ZEROINIT alone gives a fixed block and GHND a moveable one. The casts give both list
  // entries the same type.
  for (UINT flags : {static_cast<UINT>(GMEM_ZEROINIT), static_cast<UINT>(GHND)}) {
    for (const ReplaceCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " " << flags);
      Fill(&block, flags, 256, c.text);
      int length = static_cast<int>(c.text.size());
      int result = ReplaceAllInBlock(&block, length, c.oldText, c.newText, c.quote);
      ASSERT_EQ(result, static_cast<int>(c.result.size()));
      EXPECT_EQ(Text(block, result), c.result);
      // A growing replacement sets the block to the text's length even when there was room: "a,a"
      // becomes "bb,bb" and the 256 bytes become 5. Without growth the block keeps its size.
      bool grew = strlen(c.newText) > strlen(c.oldText) && c.result != c.text;
      EXPECT_EQ(BlockSize(block), grew ? c.result.size() : 256u);

      Fill(&plain, flags, 256, c.text);
      long long steps;
      EXPECT_EQ(ReferenceReplaceAllInBlock(&plain, length, c.oldText, c.newText, c.quote, 1000,
                                           &steps),
                result);
      EXPECT_EQ(Text(plain, result), c.result);
      EXPECT_EQ(BlockSize(plain), BlockSize(block));
    }
  }
}

struct RefusedCase {
  const char* name;
  int length;
  const char* oldText;
  const char* newText;
};

TEST_F(ReplaceTest, RefusesWithNothingChanged) {
  // Since the search resumes at the replacement, a newText that contains oldText would be found
  // again without end. It is refused even where quotes around it would hide it.
  const RefusedCase cases[] = {
      {"newText contains oldText", 3, "a", "ba"},
      {"newText contains it quoted", 3, "a", "\"a\""},
      {"empty oldText", 3, "", "x"},
      {"negative length", -5, "a", "b"},
      {"length beyond the block", 300, "a", "b"},
      {"zero length", 0, "a", "bb"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(&block, GHND, 256, "a,a");
    // A refusal returns the length passed in, even -5.
    EXPECT_EQ(ReplaceAllInBlock(&block, c.length, c.oldText, c.newText, '"'), c.length);
    // Reads the three bytes that were filled in, since the row's own length may be negative or
    // beyond the block.
    EXPECT_EQ(Text(block, 3), "a,a");
    EXPECT_EQ(BlockSize(block), 256u);
  }
  // A block that was never allocated is refused in the same way.
  GlobalBlock never{};
  EXPECT_EQ(ReplaceAllInBlock(&never, 3, "a", "b", '"'), 3);
}

// 10,000 hits in a moveable 256-byte block: the text grows far past it,
// and the block ends exactly as long as the text.
TEST_F(ReplaceTest, GrowsPastTheBlock) {
  std::string text, expected;
  for (int i = 0; i < 10000; ++i) {
    text += "x=1;";
    expected += "value=1;";
  }
  Fill(&block, GHND, 256, "");
  // The 40,000 bytes are copied after the resize, through the current `data`, because resizing a
  // moveable block may move it.
  ASSERT_EQ(BlockResize(&block, static_cast<DWORD>(text.size())), 1);
  memcpy(block.data, text.data(), text.size());
  int result = ReplaceAllInBlock(&block, static_cast<int>(text.size()), "x", "value", '"');
  ASSERT_EQ(result, static_cast<int>(expected.size()));
  EXPECT_EQ(Text(block, result), expected);
  EXPECT_EQ(BlockSize(block), expected.size());
}

// A fixed block of 1 MiB cannot grow by 200,000 bytes where it lies, on
// either target: the first growth is refused and nothing changes.
TEST_F(ReplaceTest, RefusedGrowthLeavesTextAndBlock) {
  const DWORD size = 1 << 20;
  std::string text(size, 'y');
  text[10] = 'a';
  text[20] = 'a';
  Fill(&block, GMEM_ZEROINIT, size, text);
  // Replacing one byte by 200,001 adds the 200,000 bytes. The second a, at 20, must stay as well
  // after the first is refused.
  std::string longer(200001, 'b');
  EXPECT_EQ(ReplaceAllInBlock(&block, static_cast<int>(size), "a", longer.c_str(), '"'),
            static_cast<int>(size));
  EXPECT_EQ(BlockSize(block), size);
  // Compared through EXPECT_TRUE so that a failure does not print two texts of a megabyte.
  EXPECT_TRUE(Text(block, size) == text);
}

// Where a fixed block stops growing depends on the platform's heap: the
// replace-all must stop where the plain steps do for the growth it got,
// with the block as long as its text.
TEST_F(ReplaceTest, StopsAtTheFirstRefusedGrowth) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "ab,";
  Fill(&block, GMEM_ZEROINIT, 256, text);
  int length = static_cast<int>(text.size());
  int result = ReplaceAllInBlock(&block, length, "b", "cccc", '"');
  // Each replacement adds three bytes to the 180, so the result lies between 180 and 360, and the
  // growth divided by three is the number of replacements made.
  ASSERT_GE(result, length);
  ASSERT_EQ((result - length) % 3, 0);
  long long steps = (result - length) / 3;
  if (steps > 0) {
    EXPECT_EQ(BlockSize(block), static_cast<DWORD>(result));
  }
  // The reference gets a moveable block, so that its own growth is not held back, and is told to
  // stop after the same number of steps.
  Fill(&plain, GHND, 256, text);
  long long made;
  EXPECT_EQ(ReferenceReplaceAllInBlock(&plain, length, "b", "cccc", '"', steps, &made), result);
  EXPECT_EQ(made, steps);
  EXPECT_EQ(Text(block, result), Text(plain, result));
}

// The replace-all against the plain steps on many small texts, including
// replacements that form new occurrences with what follows them.
TEST_F(ReplaceTest, AgreesWithThePlainStepsOnManyTexts) {
  // The old text has one to three bytes and the new one none to four, so shrinking, deleting and
  // refused pairs all can occur. Moveable blocks keep the heap's limits on fixed ones out of the
  // comparison.
  Random random{11};
  for (int round = 0; round < 3000; ++round) {
    std::string text = random.Text("ab\"", 1 + random.Below(30));
    std::string oldText = random.Text("ab\"", 1 + random.Below(3));
    std::string newText = random.Text("ab\"", random.Below(5));
    SCOPED_TRACE(text + " / " + oldText + " / " + newText);
    Fill(&block, GHND, 256, text);
    Fill(&plain, GHND, 256, text);
    int length = static_cast<int>(text.size());
    long long steps;
    int expected = ReferenceReplaceAllInBlock(&plain, length, oldText.c_str(), newText.c_str(),
                                              '"', 10000, &steps);
    // Texts have at most 30 bytes, so this also shows that the reference finished by itself and
    // was not stopped at 10,000 steps.
    ASSERT_LE(steps, length);
    int result = ReplaceAllInBlock(&block, length, oldText.c_str(), newText.c_str(), '"');
    ASSERT_EQ(result, expected);
    ASSERT_EQ(Text(block, result), Text(plain, result));
    ASSERT_EQ(BlockSize(block), BlockSize(plain));
  }
}

}  // namespace
