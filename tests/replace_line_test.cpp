/*
 * Checks ReplaceLine, and the ReplaceWholeFile call beneath it, by what they return and by the
 * bytes they leave in a scratch folder. ReplaceLineTest puts logs in place before each test, so
 * what ReplaceLine records can be read back from res.txt, and a file that is not there means
 * nothing was recorded. ReplaceFileTest calls the lower step directly and so needs no logs. Its
 * tests also list the folder with Names, so that a working file left behind would show.
 */
#include "app/records.h"
#include "app/replace_line.h"
#include "patchlib/files/replace_contents.h"
#include "tests/replace_line_logs.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The entries of `dir`, "." and ".." aside.
std::set<std::string> Names(const std::string& dir) {
  // A set, because the order in which a search gives its entries is not fixed.
  std::set<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(Join(dir, "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  // The search already holds its first entry when it opens, so the entry is used before the next
  // is asked for.
  do {
    std::string name = found.cFileName;
    if (name != "." && name != "..") names.insert(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

// `dir` must stay declared before `log`, which is built from it. `logs` comes last and so goes
// first, which takes the logs away from ReplaceLine while the strings are still there.
struct ReplaceLineTest : testing::Test {
  std::string dir = MakeScratchDirectory();
  std::string log = Join(dir, "res.txt");
  std::string Path(const char* name) { return Join(dir, name); }
  TestLogs logs;
  void SetUp() override { logs = LogsForReplaceLine(log.c_str()); }
};

struct ContentsCase {
  std::string before;
  LONG lineNumber;
  std::string text;
  std::string after;
};

TEST_F(ReplaceLineTest, NewContents) {
  const std::string abc = "a\r\nb\r\nc\r\n", t = "T\r\n", big(8194, 'x');
  const ContentsCase cases[] = {
      {abc, 0, t, "T\r\nb\r\nc\r\n"},
      {abc, 1, t, "T\r\nb\r\nc\r\n"},
      {abc, 2, t, "a\r\nT\r\nc\r\n"},
      {abc, 3, t, "a\r\nb\r\nT\r\n"},
      {abc, 4, t, abc + t},
      {abc, 2147483647, t, abc + t},
      {abc, -5, t, "T\r\nb\r\nc\r\n"},
      {"a\r\nb", 2, t, "a\r\nT\r\n"},
      {"a\r\nb", 3, t, "a\r\nbT\r\n"},
      {"a\r\n\r\nc\r\n", 2, t, "a\r\nT\r\nc\r\n"},
      {"a\n\nc\n", 2, t, "a\nT\r\nc\n"},
      {"\nb\n", 1, t, "T\r\nb\n"},
      {"only", 1, t, t},
      {"0123456789", 2, big, "0123456789" + big},
      {std::string("a\0b\nc\0\nd", 9), 2, t, std::string("a\0b\nT\r\nd", 9)},
      {abc, 2, "", "a\r\nc\r\n"},
  };
  for (const ContentsCase& c : cases) {
    SCOPED_TRACE(c.before + " line " + std::to_string(c.lineNumber));
    std::string path = Path("t.txt");
    WriteFixture(path, c.before);
    EXPECT_EQ(ReplaceLine(path.c_str(), c.lineNumber, c.text.c_str()), 1);
    EXPECT_EQ(ReadFixture(path), c.after);
  }
  // Successful calls, and starting the logs, must not create the ResultLog.
  EXPECT_FALSE(FixtureExists(log));
}

// Not readable: the NotReadRecord, 0, the file untouched.
TEST_F(ReplaceLineTest, UnreadableTargets) {
  WriteFixture(Path("empty"), "");
  WriteFixture(Path("held"), "h\r\n");
  CreateDirectoryA(Path("folder").c_str(), nullptr);
  FileHolder holder;
  ASSERT_TRUE(HoldOpenElsewhere(Path("held"), &holder));
  std::string expected;
  // The records must come in the order of the calls, so the expected log is built in the same
  // loop.
  for (const char* name : {"missing", "empty", "folder", "held"}) {
    std::string path = Path(name);
    EXPECT_EQ(ReplaceLine(path.c_str(), 1, "x\r\n"), 0) << name;
    expected += "not read " + path + "\n";
  }
  Release(&holder);
  EXPECT_EQ(ReadFixture(log), expected);
  EXPECT_EQ(ReadFixture(Path("held")), "h\r\n");
  EXPECT_EQ(ReadFixture(Path("empty")), "");
  EXPECT_FALSE(FixtureExists(Path("missing")));
}

// A file that may be read but not written: 0, no record, no change.
TEST_F(ReplaceLineTest, ReadOnlyTargetIsRefused) {
  std::string path = Path("ro.txt");
  WriteFixture(path, "a\r\nb\r\n");
  MakeReadOnly(path, true);
  EXPECT_EQ(ReplaceLine(path.c_str(), 1, "x\r\n"), 0);
  EXPECT_EQ(ReadFixture(path), "a\r\nb\r\n");
  EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(FixtureExists(log));
  MakeReadOnly(path, false);
}

// The one-step replacement beneath ReplaceLine.
struct ReplaceFileTest : testing::Test {
  std::string dir = MakeScratchDirectory();
  std::string Path(const char* name) { return Join(dir, name); }
};

TEST_F(ReplaceFileTest, ReplacesKeepingAttributes) {
  std::string path = Path("t.txt");
  WriteFixture(path, "old contents");
  DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), kept));
  // Read back after setting, not taken from `kept`, so the test asks only that the replacement
  // changes nothing.
  DWORD before = GetFileAttributesA(path.c_str());
  EXPECT_EQ(ReplaceWholeFile(path.c_str(), "new", 3), 3u);
  EXPECT_EQ(ReadFixture(path), "new");
  EXPECT_EQ(GetFileAttributesA(path.c_str()), before);
  // A working file used for the replacement must be gone by now.
  EXPECT_EQ(Names(dir), std::set<std::string>{"t.txt"});
}

TEST_F(ReplaceFileTest, RefusalsLeaveTheFileAsItWas) {
  WriteFixture(Path("ro"), "ro");
  MakeReadOnly(Path("ro"), true);
  WriteFixture(Path("held"), "held");
  CreateDirectoryA(Path("folder").c_str(), nullptr);
  FileHolder holder;
  ASSERT_TRUE(HoldOpenElsewhere(Path("held"), &holder));
  for (const char* name : {"ro", "held", "folder", "missing"})
    EXPECT_EQ(ReplaceWholeFile(Path(name).c_str(), "new", 3), 0u) << name;
  Release(&holder);
  // The whole set is compared, so a refusal may neither create "missing" nor leave a working file.
  EXPECT_EQ(Names(dir), (std::set<std::string>{"ro", "held", "held.held", "folder"}));
  EXPECT_EQ(ReadFixture(Path("ro")), "ro");
  EXPECT_EQ(ReadFixture(Path("held")), "held");
  EXPECT_FALSE(FixtureExists(Path("missing")));
  // The holder is gone here, so it is the length of 0 that is refused. The result is the count
  // written, 3 for "new", and 0 stands for failure.
  EXPECT_EQ(ReplaceWholeFile(Path("held").c_str(), "", 0), 0u);
  EXPECT_EQ(ReadFixture(Path("held")), "held");
  MakeReadOnly(Path("ro"), false);
}

}  // namespace
