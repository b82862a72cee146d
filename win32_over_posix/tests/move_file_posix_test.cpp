// Where MoveFileExA follows Windows and Wine does not (a read-only file
// replaced, a null new name taken for a deletion), the failures of a
// directory put in a file's place, and moves between two file systems.
// Built only where the platform is POSIX.
#include "win32_over_posix/tests/system_call_faults.h"
#include "tests/posix/posix_support.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

struct MoveFilePosixTest : testing::Test {
  std::string dir = MakeScratchDirectory();
  std::string Path(const char* name) { return Join(dir, name); }
  void TearDown() override { RestoreSystemCalls(); }
};

TEST_F(MoveFilePosixTest, ReadOnlyFileIsNotReplaced) {
  WriteFixture(Path("a"), "A");
  WriteFixture(Path("ro"), "R");
  MakeReadOnly(Path("ro"), true);
  CreateDirectoryA(Path("d").c_str(), nullptr);
  for (const char* from : {"a", "d"}) {
    SCOPED_TRACE(from);
    EXPECT_FALSE(MoveFileExA(Path(from).c_str(), Path("ro").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(ReadFixture(Path("ro")), "R");
  EXPECT_EQ(ReadFixture(Path("a")), "A");
  EXPECT_TRUE(GetFileAttributesA(Path("d").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  MakeReadOnly(Path("ro"), false);
}

// A null new name is refused like an empty one (Wine deletes the file).
TEST_F(MoveFilePosixTest, NullNewNameDeletesNothing) {
  WriteFixture(Path("a"), "A");
  for (DWORD flags : {0u, static_cast<DWORD>(MOVEFILE_REPLACE_EXISTING)}) {
    SCOPED_TRACE(flags);
    EXPECT_FALSE(MoveFileExA(Path("a").c_str(), nullptr, flags));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  }
  EXPECT_EQ(ReadFixture(Path("a")), "A");
}

// A directory takes a file's place by trading names with it; when that or
// the file's going fails, both are as they were.
TEST_F(MoveFilePosixTest, DirectoryThatCannotTakeTheFilesPlaceLeavesBoth) {
  const struct {
    const char* fault;
    SystemCall call;
    int error;
    DWORD code;
  } cases[] = {
      {"the names cannot be traded", SystemCall::Renameat2, EINVAL, ERROR_INVALID_PARAMETER},
      {"the file cannot go", SystemCall::Unlink, EIO, ERROR_GEN_FAILURE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    WriteFixture(Path("f"), "F");
    CreateDirectoryA(Path("d").c_str(), nullptr);
    WriteFixture(Path("d\\in"), "I");
    FailSystemCall(c.call, 1, c.error);
    EXPECT_FALSE(MoveFileExA(Path("d").c_str(), Path("f").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), c.code);
    RestoreSystemCalls();
    EXPECT_EQ(ReadFixture(Path("f")), "F");
    EXPECT_EQ(ReadFixture(Path("d\\in")), "I");
  }
}

// Two names of one file: the moved name goes, the other stays.
TEST_F(MoveFilePosixTest, OntoAnotherNameOfTheSameFile) {
  WriteFixture(Path("a"), "A");
  ASSERT_EQ(link(PosixPath(Path("a")).c_str(), PosixPath(Path("b")).c_str()), 0);
  EXPECT_FALSE(MoveFileExA(Path("a").c_str(), Path("b").c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(MoveFileExA(Path("a").c_str(), Path("b").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(FixtureExists(Path("a")));
  EXPECT_EQ(ReadFixture(Path("b")), "A");
}

TEST_F(MoveFilePosixTest, AnotherFileSystemTakesACopyOnlyWhenAllowed) {
  char ram[] = "/dev/shm/patchrun-XXXXXX";
  ASSERT_NE(mkdtemp(ram), nullptr);
  std::string there = std::string(ram) + "/a";
  struct stat here, shm;
  WriteFixture(Path("a"), "A");
  ASSERT_EQ(stat(ram, &shm), 0);
  ASSERT_EQ(stat(".", &here), 0);
  if (here.st_dev != shm.st_dev) {
    EXPECT_FALSE(MoveFileExA(Path("a").c_str(), there.c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
    EXPECT_TRUE(FixtureExists(Path("a")));
  }
  EXPECT_TRUE(MoveFileExA(Path("a").c_str(), there.c_str(), MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(ReadFixture(there), "A");
  EXPECT_FALSE(FixtureExists(Path("a")));
  system(("rm -rf '" + std::string(ram) + "'").c_str());
}

}  // namespace
