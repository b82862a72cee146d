// CopyFileA as Windows has it, on both targets: the copy carries the
// source's bytes, its last-write time and its read-only bit.
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// 7 May 1991, in the system's ticks: far from any time a copy is made.
const FILETIME kLastWrite = {0x12345600u, 0x01B5A000u};

// Sets only the last-write time: the null arguments leave the creation and access times alone. The
// file must already exist (OPEN_EXISTING), and share mode 0 makes the open fail while another
// handle holds it.
bool SetLastWrite(const std::string& path, const FILETIME& time) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BOOL set = SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
  return set;
}

// Takes the time from the directory search, so the file itself is not opened; a name that is not
// found gives 0. The halves join with the high word on top: 0x01B5A000 and 0x12345600 give
// 0x01B5A00012345600.
uint64_t LastWrite(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  return (static_cast<uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
         found.ftLastWriteTime.dwLowDateTime;
}

struct CopyCase {
  const char* what;
  bool readOnly;           // the source
  bool destinationExists;  // "old" at the copy's name
  BOOL failIfExists;
  // Expected last error, which also decides the expected result: TRUE only for 0.
  DWORD error;  // 0: copied
};

TEST(CopyFileTest, TheCopyKeepsTheLastWriteTimeAndReadOnly) {
  const CopyCase cases[] = {
      {"to a new name", false, false, TRUE, 0},
      {"a read-only source", true, false, TRUE, 0},
      {"over a file", false, true, FALSE, 0},
      {"over a file it must not replace", false, true, TRUE, ERROR_FILE_EXISTS},
  };
  std::string dir = MakeScratchDirectory();
  int n = 0;
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string source = Join(dir, "s" + std::to_string(n));
    std::string copy = Join(dir, "c" + std::to_string(n++));
    WriteFixture(source, "copy me");
    // Must come before MakeReadOnly, as a read-only file cannot be opened with GENERIC_WRITE.
    ASSERT_TRUE(SetLastWrite(source, kLastWrite));
    if (c.readOnly) MakeReadOnly(source, true);
    if (c.destinationExists) WriteFixture(copy, "old");
    uint64_t before = LastWrite(copy);
    // A value no case expects: a successful copy has to set the last error to 0 itself, and a
    // refused one has to set its own code.
    SetLastError(0xDEAD);
    EXPECT_EQ(CopyFileA(source.c_str(), copy.c_str(), c.failIfExists), c.error == 0);
    EXPECT_EQ(GetLastError(), c.error);
    if (c.error) {
      EXPECT_EQ(ReadFixture(copy), "old");
      EXPECT_EQ(LastWrite(copy), before);
      // Skips the clean-up below, which is not needed here: the refused case has no read-only
      // file.
      continue;
    }
    EXPECT_EQ(ReadFixture(copy), "copy me");
    uint64_t expected =
        (static_cast<uint64_t>(kLastWrite.dwHighDateTime) << 32) | kLastWrite.dwLowDateTime;
    EXPECT_EQ(LastWrite(copy), expected);
    EXPECT_EQ(GetFileAttributesA(copy.c_str()) & FILE_ATTRIBUTE_READONLY,
              c.readOnly ? FILE_ATTRIBUTE_READONLY : 0u);
    // Windows will not delete a read-only file, so both are made writable again.
    MakeReadOnly(source, false);
    MakeReadOnly(copy, false);
  }
}

// A file copied onto itself, under any of its names, is refused and kept
// whole: the copy would empty the file it reads.
TEST(CopyFileTest, AFileCopiedOntoItselfIsRefusedAndKept) {
  std::string dir = MakeScratchDirectory();
  std::string file = Join(dir, "a.c");
  WriteFixture(file, "keep me");
  // Has to exist for the name through "sub\.." to resolve on a POSIX system, which walks each
  // directory.
  ASSERT_TRUE(CreateDirectoryA(Join(dir, "sub").c_str(), nullptr));
  ASSERT_TRUE(CreateHardLinkA(Join(dir, "hard.c").c_str(), file.c_str(), nullptr));
  std::vector<std::string> names = {file, Join(dir, ".\\a.c"), Join(dir, "sub\\..\\a.c"),
                                    Join(dir, "hard.c")};
  // The symbolic link joins the names only where it could be made.
  if (MakeFileLink(Join(dir, "soft.c"), file)) names.push_back(Join(dir, "soft.c"));
  for (const std::string& name : names) {
    for (BOOL failIfExists : {FALSE, TRUE}) {
      SCOPED_TRACE(name + (failIfExists ? " failing if it exists" : " replacing"));
      // Restored each round, so that one damaged copy does not fail the rounds after it.
      WriteFixture(file, "keep me");
      SetLastError(0xDEAD);
      EXPECT_FALSE(CopyFileA(file.c_str(), name.c_str(), failIfExists));
      EXPECT_EQ(GetLastError(),
                static_cast<DWORD>(failIfExists ? ERROR_FILE_EXISTS : ERROR_SHARING_VIOLATION));
      EXPECT_EQ(ReadFixture(file), "keep me");
      // The other direction, with the alias as source; only the refusal and the contents are
      // checked, not the error code.
      EXPECT_FALSE(CopyFileA(name.c_str(), file.c_str(), failIfExists));
      EXPECT_EQ(ReadFixture(file), "keep me");
    }
  }
}

}  // namespace
