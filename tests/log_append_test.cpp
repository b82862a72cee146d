/*
 * Checks the appending calls on real files: what each call returns and which bytes are on the disk
 * afterwards. Names reach the calls as full paths, or as bare names once SetLogDirectory has given
 * the folder to put in front. That folder is state kept between calls, so a test that needs it
 * sets it first, and the fixture clears it when the test ends. For refusals the tests expect 0,
 * and several also look for a file left unchanged or never made.
 */
#include "patchlib/files/log_append.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LogAppendTest : testing::Test {
  std::string dir = MakeScratchDirectory();
  std::string Path(const char* name) { return Join(dir, name); }
  // The LogDirectory outlives the test object: left set, it would be put before the names the next
  // test passes.
  void TearDown() override { SetLogDirectory(""); }
};

TEST_F(LogAppendTest, AppendTextCreatesAndAppends) {
  std::string path = Path("log.txt");
  // Empty text still opens the log, so a file of no bytes appears and the result is 1. The next
  // two calls must add behind what is there: 5 bytes, then 8.
  EXPECT_EQ(AppendText(path.c_str(), ""), 1);
  EXPECT_EQ(ReadFixture(path), "");
  EXPECT_EQ(AppendText(path.c_str(), "one\r\n"), 1);
  EXPECT_EQ(AppendText(path.c_str(), "two"), 1);
  EXPECT_EQ(ReadFixture(path), "one\r\ntwo");
}

TEST_F(LogAppendTest, AppendTextFailsOnlyWhenItCannotOpen) {
  std::string held = Path("held.txt");
  WriteFixture(held, "x");
  FileHolder holder;
  ASSERT_TRUE(HoldOpenElsewhere(held, &holder));
  EXPECT_EQ(AppendText(held.c_str(), "y"), 0);
  Release(&holder);
  EXPECT_EQ(ReadFixture(held), "x");
  EXPECT_EQ(AppendText(Path("no-dir\\log.txt").c_str(), "y"), 0);
}

// A log is only ever a regular file reached by its own name: a symbolic
// link in its place, to a file or to nothing, and a folder are refused, and
// nothing is written through them or made where they lead.
TEST_F(LogAppendTest, LinkOrFolderInTheLogsPlaceIsNotWritten) {
  std::string kept = Path("kept.txt");
  WriteFixture(kept, "kept");
  ASSERT_TRUE(CreateDirectoryA(Path("folder.txt").c_str(), nullptr));
  const DWORD unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  for (const char* link : {"link.txt", "dangling.txt"}) {
    // The dangling link leads to made.txt, which no step here creates. If it exists at the end, a
    // write went through the link.
    std::string target = std::string(link) == "link.txt" ? kept : Path("made.txt");
    // Wine answers TRUE and makes nothing.
    if (!CreateSymbolicLinkA(Path(link).c_str(), target.c_str(), unprivileged) ||
        GetFileAttributesA(Path(link).c_str()) == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "no symbolic link can be made here";
  }
  for (const char* name : {"link.txt", "dangling.txt", "folder.txt"}) {
    SCOPED_TRACE(name);
    std::string log = Path(name);
    EXPECT_EQ(AppendText(log.c_str(), "record\r\n"), 0);
    // Starting at 1 shows that the refused call itself sets the flag to 0.
    int opened = 1;
    EXPECT_EQ(OpenForAppend(log.c_str(), &opened), INVALID_HANDLE_VALUE);
    EXPECT_EQ(opened, 0);
  }
  EXPECT_EQ(ReadFixture(kept), "kept");
  EXPECT_FALSE(FixtureExists(Path("made.txt")));
}

// The record buffer holds 4096 bytes: 4095 are written, 4096 dropped whole.
TEST_F(LogAppendTest, RecordBoundaryAt4096Bytes) {
  std::string path = Path("records.txt");
  // With the "!" of the format these make 4095 and 4096 bytes. The first leaves one byte of the
  // 4096 for the closing NUL, the second none.
  std::string fits(4094, 'a'), tooLong(4095, 'b');
  EXPECT_EQ(AppendRecord(path.c_str(), "%s!", fits.c_str()), 1);
  EXPECT_EQ(AppendRecord(path.c_str(), "%s!", tooLong.c_str()), 0);
  EXPECT_EQ(ReadFixture(path), fits + "!");
  std::string untouched = Path("untouched.txt");
  // A dropped record must not even create its log, so this uses a name that has no file yet.
  EXPECT_EQ(AppendRecord(untouched.c_str(), "%s!", tooLong.c_str()), 0);
  EXPECT_FALSE(FixtureExists(untouched));
  EXPECT_EQ(AppendLogRecord(untouched.c_str(), "%s!", tooLong.c_str()), 0);
  EXPECT_FALSE(FixtureExists(untouched));
}

struct LogFormatCase {
  const char* what;
  int (*append)(const char* name);
  std::string bytes;
};

TEST_F(LogAppendTest, FixedFormats) {
  // The least int is written as -2147483647 - 1 because 2147483648 alone does not fit an int. A
  // char of 0 succeeds but adds no byte.
  const LogFormatCase cases[] = {
      {"int -5", [](const char* n) { return AppendLogInt(n, -5); }, " -5\r\n"},
      {"int min", [](const char* n) { return AppendLogInt(n, -2147483647 - 1); }, " -2147483648\r\n"},
      {"hex 255", [](const char* n) { return AppendLogHex(n, 255); }, " 0xff\r\n"},
      {"hex 0", [](const char* n) { return AppendLogHex(n, 0); }, " 0x0\r\n"},
      {"hex max", [](const char* n) { return AppendLogHex(n, 0xFFFFFFFFu); }, " 0xffffffff\r\n"},
      {"char )", [](const char* n) { return AppendLogChar(n, ')'); }, ")"},
      {"char 0x81", [](const char* n) { return AppendLogChar(n, 0x81); }, "\x81"},
      {"char 0", [](const char* n) { return AppendLogChar(n, 0); }, ""},
      {"record", [](const char* n) { return AppendLogRecord(n, "gate %d\r\n", 2); }, "gate 2\r\n"},
  };
  for (const LogFormatCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Path("fmt.txt");
    // The calls append, so without this each case would also read the bytes of those before it.
    DeleteFileA(path.c_str());
    EXPECT_EQ(c.append(path.c_str()), 1);
    EXPECT_EQ(ReadFixture(path), c.bytes);
  }
}

TEST_F(LogAppendTest, LogDirectoryPrefixesNames) {
  SetLogDirectory(dir.c_str());
  EXPECT_EQ(AppendLogText("a.txt", "no backslash given"), 1);
  EXPECT_EQ(ReadFixture(Path("a.txt")), "no backslash given");
  SetLogDirectory((dir + "\\").c_str());
  EXPECT_EQ(AppendLogText("b.txt", "one backslash kept"), 1);
  EXPECT_EQ(ReadFixture(Path("b.txt")), "one backslash kept");
  EXPECT_EQ(AppendDebugRecord("%s=%d\r\n", "x", 7), 1);
  EXPECT_EQ(ReadFixture(Path("d.txt")), "x=7\r\n");
  SetLogDirectory("");
  EXPECT_EQ(AppendLogText(Path("c.txt").c_str(), "full name again"), 1);
  EXPECT_EQ(ReadFixture(Path("c.txt")), "full name again");
}

// A directory too long to take its backslash leaves the LogDirectory as it was.
TEST_F(LogAppendTest, OverlongLogPathIsRefusedNotCut) {
  SetLogDirectory(dir.c_str());
  // Directory, backslash and name come to 260 bytes here, which leaves no room for the NUL in
  // MAX_PATH. One 'n' fewer makes 259, and that is accepted.
  std::string name(MAX_PATH - dir.size() - 1, 'n');
  EXPECT_EQ(AppendLogText(name.c_str(), "x"), 0);
  EXPECT_EQ(AppendLogText(name.substr(0, name.size() - 1).c_str(), "x"), 1);
  // These 259 bytes would need a backslash and a NUL as well, 261 in all, so the earlier directory
  // stays in force.
  SetLogDirectory(std::string(MAX_PATH - 1, 'd').c_str());
  EXPECT_EQ(AppendLogText("kept.txt", "x"), 1);
  EXPECT_EQ(ReadFixture(Path("kept.txt")), "x");
}

// Under 932, 0x95 0x5C is one character: the directory does not end in a
// backslash, and the logs go inside it, not beside it.
TEST_F(LogAppendTest, LogDirectoryEndingInADoubleByteCharacterGetsItsBackslash) {
  CodePage page(932);
  std::string folder = Path("\x95\x5c");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  SetLogDirectory(folder.c_str());
  EXPECT_EQ(AppendLogText("in.txt", "x"), 1);
  EXPECT_EQ(ReadFixture(Join(folder, "in.txt")), "x");
}

}  // namespace
