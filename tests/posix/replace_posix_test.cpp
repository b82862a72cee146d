// What a replacement keeps of a POSIX file: permission bits, a symbolic link
// naming it, its other hard links; and a write that fails midway. Built
// only where the platform is POSIX.
#include "app/records.h"
#include "app/replace_line.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

namespace {

std::string PosixPath(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

struct ReplacePosixTest : testing::Test {
  std::string dir = PosixPath(MakeScratchDirectory());
  std::string Path(const char* name) { return dir + "/" + name; }
  void SetUp() override { SetResultLogPath(Path("res.txt").c_str()); }
  std::set<std::string> Names() {
    std::set<std::string> names;
    DIR* listing = opendir(dir.c_str());
    while (dirent* entry = readdir(listing))
      if (entry->d_name[0] != '.') names.insert(entry->d_name);
    closedir(listing);
    return names;
  }
};

struct stat Stat(const std::string& path) {
  struct stat info = {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

TEST_F(ReplacePosixTest, PermissionBitsStay) {
  std::string path = Path("run.sh");
  WriteFixture(path, "#!/bin/sh\necho a\n");
  ASSERT_EQ(chmod(path.c_str(), 0751), 0);
  EXPECT_EQ(ReplaceLine(path.c_str(), 2, "echo b\n"), 1);
  EXPECT_EQ(ReadFixture(path), "#!/bin/sh\necho b\n");
  EXPECT_EQ(Stat(path).st_mode & 07777, 0751u);
}

TEST_F(ReplacePosixTest, SymbolicLinkStaysAndItsFileIsReplaced) {
  ASSERT_EQ(mkdir(Path("real").c_str(), 0755), 0);
  std::string real = Path("real/a.c"), link = Path("a.c");
  WriteFixture(real, "a\nb\n");
  ASSERT_EQ(symlink("real/a.c", link.c_str()), 0);
  EXPECT_EQ(ReplaceLine(link.c_str(), 1, "x\n"), 1);
  EXPECT_TRUE(S_ISLNK(Stat(link).st_mode));
  EXPECT_EQ(ReadFixture(real), "x\nb\n");
  EXPECT_EQ(Names(), (std::set<std::string>{"a.c", "real"}));
}

TEST_F(ReplacePosixTest, HardLinksKeepSharingTheContents) {
  std::string one = Path("one"), two = Path("two");
  WriteFixture(one, "a\nb\nc\n");
  ASSERT_EQ(link(one.c_str(), two.c_str()), 0);
  EXPECT_EQ(ReplaceLine(one.c_str(), 2, "x\n"), 1);
  EXPECT_EQ(ReadFixture(two), "a\nx\nc\n");
  EXPECT_EQ(Stat(one).st_ino, Stat(two).st_ino);
  EXPECT_EQ(Stat(one).st_nlink, 2u);
  EXPECT_EQ(Names(), (std::set<std::string>{"one", "two"}));
}

// A write cut short by the file-size limit: the old contents stay whole and
// the new file goes.
TEST_F(ReplacePosixTest, FailedWriteKeepsTheOldContents) {
  std::string path = Path("t.txt"), old(100, 'o');
  WriteFixture(path, old + "\n");
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit small = before;
  small.rlim_cur = 64;
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int result = ReplaceLine(path.c_str(), 2, "new line\n");
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFixture(path), old + "\n");
  EXPECT_EQ(Names(), std::set<std::string>{"t.txt"});
}

}  // namespace
