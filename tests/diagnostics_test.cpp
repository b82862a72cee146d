#include "patchlib/diag/diagnostics.h"
#include "patchlib/files/log_append.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DiagnosticsTest : testing::Test {
  std::string dir = MakeScratchDirectory();
  void SetUp() override { SetLogDirectory(dir.c_str()); }
  void TearDown() override { SetLogDirectory(""); }
  std::string Log() { return ReadFixture(Join(dir, "dump.txt")); }
};

TEST_F(DiagnosticsTest, FloatLines) {
  EXPECT_EQ(AppendLogFloat("dump.txt", 2.5f), 1);
  EXPECT_EQ(AppendLogFloat("dump.txt", -2.5f), 1);
  EXPECT_EQ(AppendLogFloat("dump.txt", 1.1f), 1);
  EXPECT_EQ(AppendLogFloat("dump.txt", 1.0f / 0.0f), 1);
  EXPECT_EQ(Log(), "2.5\r\n-2.5\r\n1.1000000238\r\ninf\r\n");
}

TEST_F(DiagnosticsTest, ByteRuns) {
  const BYTE bytes[] = {0x41, 0x00, 0x42, 0xFF, 0x0D};
  EXPECT_EQ(AppendLogBytes("dump.txt", bytes, 0), 1);
  EXPECT_EQ(Log(), "\n");
  EXPECT_EQ(AppendLogBytes("dump.txt", bytes, 3), 1);
  EXPECT_EQ(AppendLogBytes("dump.txt", bytes + 3, 2), 1);
  EXPECT_EQ(Log(), "\nAB\n\xFF\r\n");
}

struct Token {
  const char* name;
  int codePage;
  std::string text;
  LONG start;
  std::string written;
};

const Token kTokens[] = {
    {"word", 1252, "ABC def", 0, "ABC"},
    {"number", 1252, "12.5", 0, "12"},
    {"first byte always", 1252, "-5 x", 0, "-5"},
    {"first byte a blank", 1252, " 5", 0, " 5"},
    {"empty", 1252, "", 0, ""},
    {"inside a text", 1252, "x=42,y", 2, "42"},
    {"bytes from 0x80", 1252, "\x8A\xBF\x20", 0, "\x8A\xBF"},
    {"two double-byte characters", 932, "\x8A\xBF\x8E\x9A\x20", 0, "\x8A\xBF\x8E\x9A"},
    // 0x41 follows the lead-range byte 0x9F, so 0x41 0x20 go as one pair.
    {"pair judged locally", 932, "\x82\x9F\x41\x20\x42", 0, "\x82\x9F\x41\x20\x42"},
    {"same bytes under 1252", 1252, "\x82\x9F\x41\x20\x42", 0, "\x82\x9F\x41"},
    {"lead byte before the NUL", 932, "A\x82", 0, "A\x82"},
    {"a pair's blank second byte", 932, "\x81\x20.", 0, "\x81\x20"},
    // At byte 0 nothing before counts: 0x41 stands alone, the blank ends it.
    {"trail-range byte first", 932, "\x41\x20", 0, "\x41"},
    {"after a lead byte inside a text", 932, "\x82\x41\x20", 1, "\x41\x20"},
};

TEST_F(DiagnosticsTest, Tokens) {
  for (const Token& c : kTokens) {
    SCOPED_TRACE(c.name);
    CodePage page(c.codePage);
    std::string name = std::string("token-") + std::to_string(&c - kTokens) + ".txt";
    std::string text = c.text;  // only the text's own bytes before it
    EXPECT_EQ(AppendLogToken(name.c_str(), text.c_str(), c.start), 1);
    EXPECT_EQ(ReadFixture(Join(dir, name)), c.written);
    // The pointer form judges the first byte with the byte before it.
    if (c.start == 0) continue;
    std::string pointerName = "pointer-" + name;
    EXPECT_EQ(AppendLogToken(pointerName.c_str(), text.c_str() + c.start), 1);
    EXPECT_EQ(ReadFixture(Join(dir, pointerName)), c.written);
  }
}

// The result is that of the last byte's append: 0 once the log cannot open.
TEST_F(DiagnosticsTest, UnopenableLogGivesZero) {
  std::string missing = Join(dir, "no-such-folder");
  SetLogDirectory(missing.c_str());
  const BYTE bytes[] = {'a'};
  EXPECT_EQ(AppendLogFloat("dump.txt", 1.0f), 0);
  EXPECT_EQ(AppendLogBytes("dump.txt", bytes, 1), 0);
  EXPECT_EQ(AppendLogToken("dump.txt", "ab", 0), 0);
}

}  // namespace
