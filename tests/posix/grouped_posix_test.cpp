// What only POSIX lets happen to a grouped run's files: links to its own
// files, writers that take no lock, and a log refused for one append.
#include "app/patch_run.h"
#include "app/patch_run_hooks.h"
#include "tests/line_by_line_run.h"
#include "win32_over_posix/tests/system_call_faults.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

namespace {

std::string PosixPath(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// The run's own files reached through links are still its own: a grouped
// run takes them line by line, each line reading every record before it.
TEST(GroupedPosixTest, LogsReachedThroughLinksAreTakenLineByLine) {
  std::string dir = PosixPath(MakeScratchDirectory());
  ASSERT_TRUE(CreateDirectoryA((dir + "/bin").c_str(), nullptr));
  WriteFixture(dir + "/a.c", "a\r\n");
  WriteFixture(dir + "/res_hits.txt", "old\r\n");
  std::string traceFile = PosixPath(UseOwnTraceFile(dir + "/bin"));
  ASSERT_EQ(system(("mkdir -p '" + traceFile.substr(0, traceFile.rfind('/')) + "'").c_str()), 0);
  WriteFixture(traceFile, "");
  ASSERT_EQ(link((dir + "/res_hits.txt").c_str(), (dir + "/log.c").c_str()), 0);
  ASSERT_EQ(symlink(traceFile.c_str(), (dir + "/trace.c").c_str()), 0);
  WriteFixture(dir + "/hits.txt",
               "a.c(1): x\r\nlog.c(1): y\r\nlog.c(3): z\r\ntrace.c(2): t\r\ntrace.c(4): u\r\n");
  PatchRunHooks hooks = {nullptr, nullptr, nullptr};
  char previous[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
  PatchRunWith((dir + "/bin/patchrun").c_str(), (dir + "/hits.txt").c_str(), &hooks);
  SetCurrentDirectoryA(previous);
  EXPECT_EQ(ReadFixture(dir + "/res_hits.txt"),
            "y\r\na.c 1 x\r\nz\r\nlog.c 3 z\r\ntrace.c 2 t\r\ntrace.c 4 u\r\nCompleted.\r\n");
  const std::string trace = "gate 0\r\ngate 1\r\n)gate 2\r\n";
  EXPECT_EQ(ReadFixture(traceFile),
            "gate 0\r\nt\r\n)gate 2\r\nu\r\ngate 1\r\n)gate 2\r\n" + trace + trace + trace);
}

int writes;

void CountWrite(const char*) { ++writes; }

// A hard link and a symbolic link are names of the one file they reach:
// their PatchLines go onto one copy of it, written once (in place, since
// the file has two names), and both names still reach it.
TEST(GroupedPosixTest, LinksToOneFileAreOneWrite) {
  std::string dir = PosixPath(MakeScratchDirectory());
  WriteFixture(dir + "/a.c", "1\r\n2\r\n3\r\n4\r\n");
  ASSERT_EQ(link((dir + "/a.c").c_str(), (dir + "/h.c").c_str()), 0);
  ASSERT_EQ(symlink("a.c", (dir + "/s.c").c_str()), 0);
  WriteFixture(dir + "/hits.txt", "h.c(2): B\r\na.c(1): A\r\ns.c(3): C\r\nh.c(4): D\r\n");
  writes = 0;
  PatchRunHooks hooks = {CountWrite, nullptr, nullptr};
  char previous[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
  PatchRunWith((dir + "/patchrun").c_str(), (dir + "/hits.txt").c_str(), &hooks);
  SetCurrentDirectoryA(previous);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(ReadFixture(dir + "/a.c"), "A\r\nB\r\nC\r\nD\r\n");
  EXPECT_EQ(ReadFixture(dir + "/h.c"), "A\r\nB\r\nC\r\nD\r\n");
  EXPECT_EQ(ReadFixture(dir + "/res_hits.txt"),
            "h.c 2 B\r\na.c 1 A\r\ns.c 3 C\r\nh.c 4 D\r\nCompleted.\r\n");
}

std::string replacedMeanwhile;

// Another program puts a new file in place of a.c, by rename, while the
// run writes x.c.
void ReplaceByRename(const char* path) {
  std::string x = PosixPath(path);
  if (x.size() < 4 || x.compare(x.size() - 4, 4, "/x.c") != 0) return;
  std::string fresh = replacedMeanwhile + ".new";
  WriteFixture(fresh, "n1\r\nn2\r\n");
  EXPECT_EQ(rename(fresh.c_str(), replacedMeanwhile.c_str()), 0);
}

// a.c and h.c were one file when the run looked at them; by its write a.c
// is another file. Neither name's lines may be written onto what a.c now
// is, and none is recorded as replaced.
TEST(GroupedPosixTest, NamesOfAFileReplacedMeanwhileAreNotWrittenTogether) {
  std::string dir = PosixPath(MakeScratchDirectory());
  WriteFixture(dir + "/x.c", "x\r\n");
  WriteFixture(dir + "/a.c", "1\r\n2\r\n");
  ASSERT_EQ(link((dir + "/a.c").c_str(), (dir + "/h.c").c_str()), 0);
  WriteFixture(dir + "/hits.txt", "x.c(1): X\r\na.c(1): A\r\nh.c(2): B\r\n");
  replacedMeanwhile = dir + "/a.c";
  PatchRunHooks hooks = {ReplaceByRename, nullptr, nullptr};
  char previous[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
  PatchRunWith((dir + "/patchrun").c_str(), (dir + "/hits.txt").c_str(), &hooks);
  SetCurrentDirectoryA(previous);
  EXPECT_EQ(ReadFixture(dir + "/x.c"), "X\r\n");
  EXPECT_EQ(ReadFixture(dir + "/a.c"), "n1\r\nn2\r\n");
  EXPECT_EQ(ReadFixture(dir + "/h.c"), "1\r\n2\r\n");
  EXPECT_EQ(ReadFixture(dir + "/res_hits.txt"), "x.c 1 X\r\nCompleted.\r\n");
}

// A program that takes no lock appends to a.c while the run writes x.c.
void AppendWithoutLock(const char* path) {
  std::string x = PosixPath(path);
  if (x.size() < 4 || x.compare(x.size() - 4, 4, "/x.c") != 0) return;
  int fd = open(replacedMeanwhile.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, "3\r\n", 3), 3);
  close(fd);
}

// A program that takes no lock cuts a.c to its first line while the run
// writes x.c.
void CutWithoutLock(const char* path) {
  std::string x = PosixPath(path);
  if (x.size() < 4 || x.compare(x.size() - 4, 4, "/x.c") != 0) return;
  EXPECT_EQ(truncate(replacedMeanwhile.c_str(), 3), 0);
}

// a.c is held from its check to its write, which keeps no POSIX program
// from changing it: saved by rename meanwhile, it is the file its name
// reaches at the write that takes the run's line; grown or cut by a write
// without a lock, its line goes onto it as it is then.
TEST(GroupedPosixTest, ChangeSinceTheCheckIsInTheWrite) {
  struct Case {
    const char* name;
    void (*change)(const char*);
    const char* after;
  } cases[] = {
      {"saved by rename", ReplaceByRename, "A\r\nn2\r\n"},
      {"written without a lock", AppendWithoutLock, "A\r\n2\r\n3\r\n"},
      {"cut without a lock", CutWithoutLock, "A\r\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::string dir = PosixPath(MakeScratchDirectory());
    WriteFixture(dir + "/x.c", "x\r\n");
    WriteFixture(dir + "/a.c", "1\r\n2\r\n");
    WriteFixture(dir + "/hits.txt", "x.c(1): X\r\na.c(1): A\r\n");
    replacedMeanwhile = dir + "/a.c";
    PatchRunHooks hooks = {test.change, nullptr, nullptr};
    char previous[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
    PatchRunWith((dir + "/patchrun").c_str(), (dir + "/hits.txt").c_str(), &hooks);
    SetCurrentDirectoryA(previous);
    EXPECT_EQ(ReadFixture(dir + "/x.c"), "X\r\n");
    EXPECT_EQ(ReadFixture(dir + "/a.c"), test.after);
    EXPECT_EQ(ReadFixture(dir + "/res_hits.txt"), "x.c 1 X\r\na.c 1 A\r\nCompleted.\r\n");
  }
}

// With few descriptors allowed, the run keeps fewer files held: a Listing
// of more files than the process may open, coming back to its first file
// at its end (so that it is gathered whole), has every file read and written.
TEST(GroupedPosixTest, FewDescriptorsAllowedKeepFewerFilesHeld) {
  std::string dir = PosixPath(MakeScratchDirectory());
  const int kFiles = 300;
  std::string listing, records;
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "f" + std::to_string(i) + ".c";
    WriteFixture(dir + "/" + name, "1\r\n2\r\n");
    listing += name + "(1): X" + std::to_string(i) + "\r\n";
    records += name + " 1 X" + std::to_string(i) + "\r\n";
  }
  listing += "f0.c(2): Y\r\n";
  records += "f0.c 2 Y\r\n";
  WriteFixture(dir + "/hits.txt", listing);
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  struct rlimit few = before;
  few.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
  char previous[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
  PatchRunAt((dir + "/patchrun").c_str(), (dir + "/hits.txt").c_str());
  SetCurrentDirectoryA(previous);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
  EXPECT_EQ(ReadFixture(dir + "/f0.c"), "X0\r\nY\r\n");
  EXPECT_EQ(ReadFixture(dir + "/f299.c"), "X299\r\n2\r\n");
  EXPECT_EQ(ReadFixture(dir + "/res_hits.txt"), records + "Completed.\r\n");
}

// Another program saves the target by rename, as POSIX programs do, once
// the run has read it and holds it.
void SaveTargetByRename(const char* path) {
  std::string target = PosixPath(path);
  WriteFixture(target + ".new", "n1\r\nn2\r\n");
  EXPECT_EQ(rename((target + ".new").c_str(), target.c_str()), 0);
}

// The hold keeps no renaming program out: the run's contents, made from the
// file it read, do not replace the file saved in its place since.
TEST(GroupedPosixTest, SaveByRenameAfterTheReadIsNotOverwritten) {
  std::string dir = PosixPath(MakeScratchDirectory());
  WriteFixture(dir + "/a.c", "1\r\n2\r\n");
  WriteFixture(dir + "/hits.txt", "a.c(1): A\r\n");
  PatchRunHooks hooks = {SaveTargetByRename, nullptr, nullptr};
  char previous[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
  PatchRunWith((dir + "/patchrun").c_str(), (dir + "/hits.txt").c_str(), &hooks);
  SetCurrentDirectoryA(previous);
  EXPECT_EQ(ReadFixture(dir + "/a.c"), "n1\r\nn2\r\n");
  EXPECT_EQ(ReadFixture(dir + "/res_hits.txt"), "Completed.\r\n");
}

std::string unlockedTarget;

// A writer that takes no lock, as plain POSIX programs do, between the
// group's read and its write.
void WriteWithoutLock(const char* path) {
  if (PosixPath(path) != unlockedTarget) return;
  int fd = open(unlockedTarget.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  const char bytes[] = "new\r\nfile\r\nhere\r\n";
  EXPECT_EQ(write(fd, bytes, sizeof bytes - 1), static_cast<ssize_t>(sizeof bytes - 1));
  close(fd);
}

// The hold cannot keep such a writer out; its change is read again before
// the write and the group's lines go onto it.
TEST(GroupedPosixTest, ChangeByAWriterWithoutLockIsKept) {
  std::string dir = PosixPath(MakeScratchDirectory());
  unlockedTarget = dir + "/a.c";
  WriteFixture(unlockedTarget, "1\r\n2\r\n3\r\n");
  WriteFixture(dir + "/hits.txt", "a.c(1): A\r\na.c(3): C\r\n");
  PatchRunHooks hooks = {WriteWithoutLock, nullptr, nullptr};
  char previous[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
  PatchRunWith((dir + "/patchrun").c_str(), (dir + "/hits.txt").c_str(), &hooks);
  SetCurrentDirectoryA(previous);
  EXPECT_EQ(ReadFixture(unlockedTarget), "A\r\nfile\r\nC\r\n");
  EXPECT_EQ(ReadFixture(dir + "/res_hits.txt"), "a.c 1 A\r\na.c 3 C\r\nCompleted.\r\n");
}

// The ResultLog refused once, to its first open for writing (another
// program had it locked for that moment).
bool logRefused;

int RefuseTheLogOnce(const char* path, int flags, mode_t mode) {
  size_t length = strlen(path);
  bool log = length >= 12 && strcmp(path + length - 12, "res_hits.txt") == 0;
  if (log && (flags & O_ACCMODE) != O_RDONLY && !logRefused) {
    logRefused = true;
    errno = EACCES;
    return -1;
  }
  return kSystemsOwnCalls.open(path, flags, mode);
}

// A line taken alone appends its record at once; where the log refuses that
// one append, the record is lost and the run says so, once, though every
// later record arrives. Alone as the test mode takes every line, and as a
// grouped run takes a line whose target is one of its own files.
TEST(GroupedPosixTest, RecordOfALineTakenAloneLostIsSaid) {
  struct Case {
    const char* what;
    RunMode mode;
    std::string listing, resultLog;
  } cases[] = {
      {"line by line", kLineByLineRun, "a.c(1): A\r\nb.c(1): B\r\n",
       "b.c 1 B\r\nCompleted.\r\n"},
      {"the TraceFile as a target", kGroupedRun, "bin/state/patchrun/D.TXT(1): t\r\na.c(1): A\r\n",
       "a.c 1 A\r\nCompleted.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = PosixPath(MakeScratchDirectory());
    ASSERT_TRUE(CreateDirectoryA((dir + "/bin").c_str(), nullptr));
    WriteFixture(dir + "/a.c", "1\r\n");
    WriteFixture(dir + "/b.c", "1\r\n");
    WriteFixture(dir + "/hits.txt", c.listing);
    UseOwnTraceFile(dir + "/bin");
    PatchRunHooks hooks = {nullptr, nullptr, nullptr};
    char previous[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
    logRefused = false;
    systemCalls.open = RefuseTheLogOnce;
    testing::internal::CaptureStderr();
    RunListing(c.mode, (dir + "/bin/patchrun").c_str(), (dir + "/hits.txt").c_str(), &hooks);
    std::string said = testing::internal::GetCapturedStderr();
    RestoreSystemCalls();
    SetCurrentDirectoryA(previous);
    EXPECT_TRUE(logRefused);
    EXPECT_EQ(ReadFixture(dir + "/a.c"), "A\r\n");
    EXPECT_EQ(ReadFixture(dir + "/res_hits.txt"), c.resultLog);
    EXPECT_EQ(said, "patchrun: cannot write the ResultLog " + dir +
                        "/res_hits.txt: Access denied. (records of this run are lost)\n");
  }
}

}  // namespace
