// The real program's run while other processes look at its open files
// through /proc, as process monitors and lsof do: each look keeps a file's
// lock alive for a moment past the run's close, and the run reopens its
// logs and targets right after closing them. Nothing may be lost.
#include "tests/posix/posix_support.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

const int kPatchLines = 6000;  // alternating between two targets
const int kWatchers = 8;
const int kRuns = 3;
const std::string kPatchTrace = "gate 0\r\ngate 1\r\n)gate 2\r\n";

// Looks at every open file of `pid` until `done`.
void Watch(pid_t pid, const std::atomic<bool>* done) {
  std::string fdinfo = "/proc/" + std::to_string(pid) + "/fdinfo/";
  std::string fd = "/proc/" + std::to_string(pid) + "/fd/";
  char buffer[4096];
  while (!done->load()) {
    DIR* directory = opendir(fdinfo.c_str());
    if (!directory) continue;
    while (dirent* entry = readdir(directory)) {
      if (entry->d_name[0] == '.') continue;
      int info = open((fdinfo + entry->d_name).c_str(), O_RDONLY | O_CLOEXEC);
      if (info >= 0 && read(info, buffer, sizeof buffer) < 0) buffer[0] = '\0';
      if (info >= 0) close(info);
      if (readlink((fd + entry->d_name).c_str(), buffer, sizeof buffer) < 0) buffer[0] = '\0';
    }
    closedir(directory);
  }
}

// Runs `program` on `listing` with the watchers at it: its exit status.
int RunWatched(const std::string& program, const std::string& listing) {
  char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(listing.c_str()),
                       nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, arguments, environ) != 0) return -1;
  std::atomic<bool> done(false);
  std::vector<std::thread> watchers;
  for (int i = 0; i < kWatchers; ++i) watchers.emplace_back(Watch, pid, &done);
  int status = -1;
  waitpid(pid, &status, 0);
  done = true;
  for (std::thread& watcher : watchers) watcher.join();
  return status;
}

std::string Line(int i) {
  return std::string(i % 2 ? "b.c" : "a.c") + "(" + std::to_string(i / 2 + 1) + "): t" +
         std::to_string(i) + "\r\n";
}

TEST(WatchedRunTest, LooksAtTheRunsOpenFilesLoseNothing) {
  std::string listing, resultLog, trace, a, b, old;
  for (int i = 0; i < kPatchLines; ++i) {
    listing += Line(i);
    trace += kPatchTrace;
    resultLog += std::string(i % 2 ? "b.c " : "a.c ") + std::to_string(i / 2 + 1) + " t" +
                 std::to_string(i) + "\r\n";
    (i % 2 ? b : a) += "t" + std::to_string(i) + "\r\n";
    if (i % 2) old += "o\r\n";
  }
  resultLog += "Completed.\r\n";
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE(run);
    std::string dir = MakeScratchDirectory();
    std::string program = CopyPatchRunInto(dir);
    ASSERT_FALSE(program.empty());
    std::string traceFile = UseOwnTraceFile(dir);
    WriteFixture(Join(dir, "a.c"), old);
    WriteFixture(Join(dir, "b.c"), old);
    WriteFixture(Join(dir, "hits.txt"), listing);
    ASSERT_EQ(RunWatched(PosixPath(program), PosixPath(Join(dir, "hits.txt"))), 0);
    EXPECT_EQ(ReadFixture(Join(dir, "res_hits.txt")), resultLog);
    EXPECT_EQ(ReadFixture(traceFile), trace);
    EXPECT_EQ(ReadFixture(Join(dir, "a.c")), a);
    EXPECT_EQ(ReadFixture(Join(dir, "b.c")), b);
  }
}

}  // namespace
