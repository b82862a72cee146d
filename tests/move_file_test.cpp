// MoveFileExA as Windows has it, on both targets: a rename that replaces
// only when asked, and never a directory or a held file.
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MoveFileTest : testing::Test {
  std::string dir = MakeScratchDirectory();
  std::string Path(const char* name) { return Join(dir, name); }
};

// Both names are relative to the scratch directory. The expected error also selects the checks: 0
// looks at the moved file or directory, another value at the code and an unchanged target.
struct MoveCase {
  const char* what;
  const char* from;
  const char* to;
  DWORD flags;
  DWORD error;  // 0: the move succeeds
};

// The tree each case starts from: files "a" and "b", the directory "d"
// holding "f", which a directory moved keeps.
TEST_F(MoveFileTest, RenamesReplacingOnlyWhenAsked) {
  const MoveCase cases[] = {
      {"to a new name", "a", "n", 0, 0},
      {"onto a file, not asked to replace", "a", "b", 0, ERROR_ALREADY_EXISTS},
      {"onto a file, asked to replace", "a", "b", MOVEFILE_REPLACE_EXISTING, 0},
      {"from a missing file", "missing", "n", MOVEFILE_REPLACE_EXISTING, ERROR_FILE_NOT_FOUND},
      {"into a missing folder", "a", "none\\n", MOVEFILE_REPLACE_EXISTING, ERROR_PATH_NOT_FOUND},
      {"onto a directory", "a", "d", 0, ERROR_ALREADY_EXISTS},
      {"onto a directory, asked to replace", "a", "d", MOVEFILE_REPLACE_EXISTING,
       ERROR_ACCESS_DENIED},
      {"a directory to a new name", "d", "e", 0, 0},
      {"a directory onto a file, not asked to replace", "d", "b", 0, ERROR_ALREADY_EXISTS},
      {"a directory onto a file, asked to replace", "d", "b", MOVEFILE_REPLACE_EXISTING, 0},
      {"a directory into itself", "d", "d\\in", 0, ERROR_INVALID_PARAMETER},
      {"onto itself", "a", "a", 0, 0},
      {"a directory onto itself", "d", "d", 0, 0},
      {"a directory onto its name in another case", "d", "D", 0, 0},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string from = Path(c.from), to = Path(c.to);
    // Earlier cases move or replace these, so the tree is made again for each one. The directory
    // may still be there from a refused move, which is why the result of CreateDirectoryA is not
    // checked.
    WriteFixture(Path("a"), "A");
    WriteFixture(Path("b"), "B");
    CreateDirectoryA(Path("d").c_str(), nullptr);
    WriteFixture(Path("d\\f"), "F");
    // The target may be a file, a directory or nothing. Whatever ReadFixture gives for it now, it
    // must give again after a refused move.
    std::string before = ReadFixture(to);
    BOOL moved = MoveFileExA(from.c_str(), to.c_str(), c.flags);
    EXPECT_EQ(moved, c.error == 0);
    if (c.error) {
      // The code is taken before ReadFixture, whose own system calls could change it.
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_EQ(ReadFixture(to), before);
    } else if (c.from != std::string("d")) {
      EXPECT_EQ(ReadFixture(to), "A");
      // The old name must be gone, except when "a" is moved onto itself: then both names are one
      // file and it stays.
      EXPECT_EQ(FixtureExists(from), c.from == std::string(c.to));
    } else {
      EXPECT_TRUE(GetFileAttributesA(to.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
      EXPECT_EQ(ReadFixture(Join(to, "f")), "F");
      // A directory can only be removed when empty, so "f" goes first. Without this a directory
      // named "b" would be in the way when the next case writes its file "b".
      DeleteFileA(Join(to, "f").c_str());
      RemoveDirectoryA(to.c_str());
    }
    // Frees the new name, so a file left by one case does not stand in the way of the next.
    DeleteFileA(Path("n").c_str());
  }
}

// A file held open without sharing can be neither moved nor replaced.
TEST_F(MoveFileTest, HeldFilesStay) {
  WriteFixture(Path("held"), "H");
  WriteFixture(Path("a"), "A");
  FileHolder holder;
  ASSERT_TRUE(HoldOpenElsewhere(Path("held"), &holder));
  // The two errors differ by which side is held: a held target gives ERROR_ACCESS_DENIED, a held
  // source ERROR_SHARING_VIOLATION.
  EXPECT_FALSE(MoveFileExA(Path("a").c_str(), Path("held").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(MoveFileExA(Path("held").c_str(), Path("n").c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  ASSERT_TRUE(CreateDirectoryA(Path("d").c_str(), nullptr));
  EXPECT_FALSE(MoveFileExA(Path("d").c_str(), Path("held").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(GetFileAttributesA(Path("d").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  // The hold shares nothing, so the file can be read back only after it ends.
  Release(&holder);
  EXPECT_EQ(ReadFixture(Path("held")), "H");
  EXPECT_EQ(ReadFixture(Path("a")), "A");
  EXPECT_FALSE(FixtureExists(Path("n")));
}

}  // namespace
