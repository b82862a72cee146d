// The run's own files reached through links are still its own: a grouped
// run takes them line by line, each line reading every record before it.
#include "app/patch_run.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace {

std::string PosixPath(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

TEST(GroupedPosixTest, LogsReachedThroughLinksAreTakenLineByLine) {
  std::string dir = PosixPath(MakeScratchDirectory());
  ASSERT_TRUE(CreateDirectoryA((dir + "/bin").c_str(), nullptr));
  WriteFixture(dir + "/a.c", "a\r\n");
  WriteFixture(dir + "/res_hits.txt", "old\r\n");
  WriteFixture(dir + "/bin/D.TXT", "");
  ASSERT_EQ(link((dir + "/res_hits.txt").c_str(), (dir + "/log.c").c_str()), 0);
  ASSERT_EQ(symlink("bin/D.TXT", (dir + "/trace.c").c_str()), 0);
  WriteFixture(dir + "/hits.txt",
               "a.c(1): x\r\nlog.c(1): y\r\nlog.c(3): z\r\ntrace.c(2): t\r\ntrace.c(4): u\r\n");
  PatchRunHooks hooks = {kPatchRunGrouped, nullptr};
  char previous[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
  PatchRunWith((dir + "/bin/patchrun").c_str(), (dir + "/hits.txt").c_str(), &hooks);
  SetCurrentDirectoryA(previous);
  EXPECT_EQ(ReadFixture(dir + "/res_hits.txt"),
            "y\r\na.c 1 x\r\nz\r\nlog.c 3 z\r\ntrace.c 2 t\r\ntrace.c 4 u\r\nCompleted.\r\n");
  const std::string trace = "gate 0\r\ngate 1\r\n)gate 2\r\n";
  EXPECT_EQ(ReadFixture(dir + "/bin/D.TXT"),
            "gate 0\r\nt\r\n)gate 2\r\nu\r\ngate 1\r\n)gate 2\r\n" + trace + trace + trace);
}

}  // namespace
