// On POSIX the tool, started from a command line with nothing it can run,
// says why on standard error, exits with 2 and changes no file (an empty
// Listing is said too, with 0: there was nothing to do). It
// says so too of logs it could not write, and answers --help and --version.
#include "tests/program_run.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace {

std::string HostPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

struct Started {
  int exitCode = -1;
  std::string standardError;
  std::string standardOutput;
};

void ReadAll(int from, std::string* into) {
  char bytes[512];
  for (ssize_t n; (n = read(from, bytes, sizeof bytes)) > 0;) into->append(bytes, static_cast<size_t>(n));
  close(from);
}

// Runs the program with `arguments` from `current`; what it wrote on
// standard error and output (less than a pipe holds), and its exit code.
Started RunFrom(const std::string& program, const std::vector<std::string>& arguments,
            const std::string& current) {
  Started started;
  int ends[2], outEnds[2];
  if (pipe(ends) != 0) return started;
  if (pipe(outEnds) != 0) {
    close(ends[0]);
    close(ends[1]);
    return started;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  posix_spawn_file_actions_addclose(&actions, outEnds[0]);
  std::string here = HostPath(current);
  posix_spawn_file_actions_addchdir_np(&actions, here.c_str());
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  close(outEnds[1]);
  ReadAll(ends[0], &started.standardError);
  ReadAll(outEnds[0], &started.standardOutput);
  int status = 0;
  if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
    started.exitCode = WEXITSTATUS(status);
  return started;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  DIR* folder = opendir(HostPath(dir).c_str());
  if (!folder) return names;
  while (dirent* entry = readdir(folder)) names.push_back(entry->d_name);
  closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

using CommandLineTest = ProgramRunTest;

const std::string kUsage = "usage: patchrun [--exact] [--dry-run] [--undo FILE] LISTING\n";

TEST_F(CommandLineTest, SaysWhyItRanNothing) {
  std::string program = HostPath(this->program);
  std::string dir = HostPath(this->dir);
  std::string elsewhere = HostPath(MakeScratchDirectory());
  WriteFixture(Path("empty.txt"), "");
  WriteFixture(Path("a.c"), "old\r\n");
  std::string listing = dir + "/hits.txt";
  WriteFixture(Path("hits.txt"), "a.c(1): new\r\n");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string said;  // the whole of standard error
    int exitCode;
  };
  std::string notFound = "patchrun: cannot read the Listing " + dir + "/missing.txt: ";
  std::string notFoundHere = "patchrun: cannot read the Listing " + elsewhere + "/missing.txt: ";
  const Case cases[] = {
      {"no argument", {}, kUsage, 2},
      {"only quotes", {"\"\""}, kUsage, 2},
      // A relative path is taken from the current directory, not the program's.
      {"relative name of nothing", {"missing.txt"}, notFoundHere, 2},
      {"full path of nothing", {dir + "/missing.txt"}, notFound, 2},
      {"empty Listing", {dir + "/empty.txt"},
       "patchrun: nothing to do: the Listing " + dir + "/empty.txt: it is empty\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> before = Names(this->dir);
    Started started = RunFrom(program, c.arguments, elsewhere);
    EXPECT_EQ(started.exitCode, c.exitCode);
    if (c.said.empty() || c.said.back() == '\n') {
      EXPECT_EQ(started.standardError, c.said);
    } else {
      EXPECT_EQ(started.standardError.rfind(c.said, 0), 0u) << started.standardError;
      EXPECT_NE(started.standardError.find("(a relative path is taken from the current directory)\n"),
                std::string::npos)
          << started.standardError;
    }
    // Nothing was done: no ResultLog, no TraceFile, a.c as it was.
    EXPECT_EQ(Names(this->dir), before);
    EXPECT_EQ(ReadFixture(Path("a.c")), "old\r\n");
  }
  Started run = RunFrom(program, {listing}, elsewhere);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(ReadFixture(Path("a.c")), "new\r\n");
}

// --help and -h print the usage and where to read on, --version the
// version; nothing is read or written, and the exit code is 0. A Listing so
// named is still reached through a path.
TEST_F(CommandLineTest, AnswersHelpAndVersion) {
  std::string program = HostPath(this->program);
  std::string dir = HostPath(this->dir);
  std::string elsewhere = HostPath(MakeScratchDirectory());
  WriteFixture(Path("a.c"), "old\r\nold\r\n");
  WriteFixture(Path("--help"), "a.c(1): one\r\n");
  WriteFixture(Path("--version"), "a.c(2): two\r\n");
  for (const char* question : {"--help", "-h", "--version"}) {
    SCOPED_TRACE(question);
    std::vector<std::string> before = Names(this->dir);
    Started started = RunFrom(program, {question}, elsewhere);
    EXPECT_EQ(started.exitCode, 0);
    EXPECT_EQ(started.standardError, "");
    if (strcmp(question, "--version") == 0) {
      EXPECT_EQ(started.standardOutput, std::string("patchrun ") + PATCHRUN_VERSION + "\n");
    } else {
      EXPECT_EQ(started.standardOutput.rfind(kUsage, 0), 0u);
      EXPECT_NE(started.standardOutput.find("README.md"), std::string::npos);
      EXPECT_NE(started.standardOutput.find("./--help"), std::string::npos);
    }
    EXPECT_EQ(Names(this->dir), before);
    EXPECT_EQ(ReadFixture(Path("a.c")), "old\r\nold\r\n");
  }
  // Leading words ask; a Listing behind them is not run.
  Started other = RunFrom(program, {"--help", "me"}, elsewhere);
  EXPECT_EQ(other.standardOutput.rfind(kUsage, 0), 0u);
  EXPECT_EQ(other.standardError, "");
  // A relative path is taken from the current directory.
  Started relative = RunFrom(program, {"./--help"}, dir);
  EXPECT_EQ(relative.standardError, "");
  EXPECT_EQ(relative.standardOutput, "");
  EXPECT_EQ(ReadFixture(Path("a.c")), "one\r\nold\r\n");
  Started full = RunFrom(program, {dir + "/--version"}, elsewhere);
  EXPECT_EQ(full.standardError, "");
  EXPECT_EQ(full.standardOutput, "");
  EXPECT_EQ(ReadFixture(Path("a.c")), "one\r\ntwo\r\n");
  EXPECT_EQ(ReadFixture(Path("res_--help.txt")), "a.c 1 one\r\nCompleted.\r\n");
}

// A log that cannot be written (here a folder stands in its place, which no
// permission lets anyone open as a file, or the TraceFile's folder is open
// to every user) is said once per run, with its full path and why; the
// targets are edited all the same.
TEST_F(CommandLineTest, SaysWhichLogItCouldNotWrite) {
  std::string dir = HostPath(this->dir);
  std::string elsewhere = HostPath(MakeScratchDirectory());
  std::string resultLogLost =
      "patchrun: cannot write the ResultLog $H/res_hits.txt: Access denied. (records of this "
      "run are lost)\n";
  std::string traceLost =
      "patchrun: cannot write the TraceFile $H/bin/state/patchrun/D.TXT: Access denied. (records "
      "of this run are lost)\n";
  // Mismatch records of 2 MiB and more fill several gatherings, each
  // one's records lost again.
  std::string mismatches;
  for (int i = 0; i < 100000; ++i) mismatches += "a line of the Listing that is no PatchLine\r\n";
  struct Case {
    const char* name;
    bool resultLogBlocked, traceBlocked;
    mode_t traceFolderMode;
    std::string listing;
    std::string said;
  };
  const Case cases[] = {
      {"ResultLog", true, false, 0700, "a.c(1): new\r\nb.c(1): new\r\n", resultLogLost},
      {"TraceFile", false, true, 0700, "a.c(1): new\r\nb.c(1): new\r\n", traceLost},
      {"TraceFile's folder writable by all", false, false, 0777,
       "a.c(1): new\r\nb.c(1): new\r\n", traceLost},
      {"both, over several windows", true, true, 0700,
       "a.c(1): new\r\n" + mismatches + "b.c(1): new\r\n", resultLogLost + traceLost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Short: the TraceFile's path must fit wherever the tree is.
    std::string here = dir + "/" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(here.c_str(), 0755), 0);
    std::string bin = here + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    std::string copy = HostPath(CopyPatchRunInto(bin));
    ASSERT_FALSE(copy.empty());
    WriteFixture(here + "/a.c", "old\r\n");
    WriteFixture(here + "/b.c", "old\r\n");
    WriteFixture(here + "/hits.txt", c.listing);
    if (c.resultLogBlocked) {
      ASSERT_EQ(mkdir((here + "/res_hits.txt").c_str(), 0755), 0);
    }
    std::string trace = HostPath(UseOwnTraceFile(bin));
    std::string traceFolder = trace.substr(0, trace.rfind('/'));
    ASSERT_EQ(mkdir((bin + "/state").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(traceFolder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(traceFolder.c_str(), c.traceFolderMode), 0);
    if (c.traceBlocked) {
      ASSERT_EQ(mkdir(trace.c_str(), 0755), 0);
    }
    Started started = RunFrom(copy, {here + "/hits.txt"}, elsewhere);
    EXPECT_EQ(started.exitCode, 0);
    std::string said = c.said;
    for (size_t at; (at = said.find("$H")) != std::string::npos;) said.replace(at, 2, here);
    EXPECT_EQ(started.standardError, said);
    EXPECT_EQ(ReadFixture(here + "/a.c"), "new\r\n");
    EXPECT_EQ(ReadFixture(here + "/b.c"), "new\r\n");
    if (!c.resultLogBlocked) {
      EXPECT_EQ(ReadFixture(here + "/res_hits.txt"), "a.c 1 new\r\nb.c 1 new\r\nCompleted.\r\n");
    }
    if (c.said.find("TraceFile") == std::string::npos) {
      EXPECT_EQ(ReadFixture(trace),
                "gate 0\r\ngate 1\r\n)gate 2\r\ngate 0\r\ngate 1\r\n)gate 2\r\n");
    }
  }
}

// The program's own file copied to `path` (any length), runnable.
bool CopyProgramTo(const std::string& program, const std::string& path) {
  std::ifstream from(program, std::ios::binary);
  std::ofstream to(path, std::ios::binary);
  to << from.rdbuf();
  to.close();
  return from && to && chmod(path.c_str(), 0755) == 0;
}

// A path that does not fit 259 bytes, the program's, the Listing's or the
// ResultLog's, means nothing is done, and that is said.
TEST_F(CommandLineTest, SaysWhichPathIsTooLong) {
  std::string program = HostPath(this->program);
  // A folder of its own under /tmp: the paths below are measured from it,
  // wherever the tree is.
  char shortFolder[] = "/tmp/patchrun-paths-XXXXXX";
  ASSERT_NE(mkdtemp(shortFolder), nullptr);
  std::string dir = shortFolder;
  std::string elsewhere = HostPath(MakeScratchDirectory());
  WriteFixture(dir + "/a.c", "old\r\n");
  std::string listing = dir + "/hits.txt";
  WriteFixture(listing, dir + "/a.c(1): new\r\n");
  ASSERT_LT(dir.size(), 200u);
  // A program at 260 bytes or more; one of 258 bytes whose folder has 257.
  std::string farFolder = dir + "/" + std::string(200, 'f');
  ASSERT_EQ(mkdir(farFolder.c_str(), 0755), 0);
  farFolder += "/" + std::string(100, 'f');
  ASSERT_EQ(mkdir(farFolder.c_str(), 0755), 0);
  std::string farProgram = farFolder + "/patchrun";
  ASSERT_TRUE(CopyProgramTo(program, farProgram));
  std::string wideFolder = dir + "/" + std::string(255 - dir.size(), 'w');
  ASSERT_EQ(mkdir(wideFolder.c_str(), 0755), 0);
  std::string wideProgram = wideFolder + "/p";
  ASSERT_EQ(wideProgram.size(), 258u);
  ASSERT_TRUE(CopyProgramTo(program, wideProgram));
  // A Listing of 259 bytes whose ResultLog would have 267.
  std::string listingFolder = dir + "/" + std::string(253 - dir.size(), 'l');
  ASSERT_EQ(mkdir(listingFolder.c_str(), 0755), 0);
  std::string fullListing = listingFolder + "/hits";
  ASSERT_EQ(fullListing.size(), 259u);
  WriteFixture(fullListing, dir + "/a.c(1): new\r\n");
  std::string longTail = dir + "/" + std::string(300, 'x');
  std::string programTooLong =
      "patchrun: nothing was done: the program's own path is over 259 bytes (or its folder "
      "over 255); run it from a shorter path\n";
  struct Case {
    const char* name;
    std::string program, tail, said;
  };
  const Case cases[] = {
      {"program path", farProgram, listing, programTooLong},
      {"program folder", wideProgram, listing, programTooLong},
      {"Listing path", program, longTail,
       "patchrun: nothing was done: the Listing path is over 259 bytes (or its folder or name "
       "over 255): " + longTail + "\n"},
      {"ResultLog path", program, fullListing,
       "patchrun: nothing was done: the ResultLog path would be over 259 bytes: " + listingFolder +
           "/res_hits.txt\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> before = Names(dir);
    Started started = RunFrom(c.program, {c.tail}, elsewhere);
    EXPECT_EQ(started.exitCode, 2);
    EXPECT_EQ(started.standardError, c.said);
    EXPECT_EQ(Names(dir), before);
    EXPECT_EQ(Names(listingFolder), (std::vector<std::string>{".", "..", "hits"}));
    EXPECT_EQ(ReadFixture(dir + "/a.c"), "old\r\n");
  }
  std::filesystem::remove_all(dir);
}

// A Listing is read whole: one of 4 GiB or more, or one the process has no
// memory for, is treated as one it cannot read, and said so.
TEST_F(CommandLineTest, SaysWhenTheListingDoesNotFit) {
  std::string program = HostPath(this->program);
  std::string dir = HostPath(this->dir);
  std::string elsewhere = HostPath(MakeScratchDirectory());
  WriteFixture(Path("a.c"), "old\r\n");
  const std::string line = "a.c(1): new\r\n";
  std::string huge = dir + "/huge.txt", large = dir + "/large.txt";
  WriteSparseFixture(huge, line, (4ull << 30) - line.size(), line);
  WriteSparseFixture(large, line, (256u << 20) - 2 * line.size(), line);
  std::vector<std::string> before = Names(this->dir);
  Started started = RunFrom(program, {huge}, elsewhere);
  EXPECT_EQ(started.exitCode, 2);
  EXPECT_EQ(started.standardError,
            "patchrun: cannot read the Listing " + huge + ": its 4294967309 bytes are 4 GiB or more\n");
  // 128 MiB of addresses for the program and its libraries: 256 MiB of
  // Listing do not fit.
  Started limited = RunFrom("/bin/sh", {"-c", "ulimit -v 131072 && exec \"$0\" \"$1\"", program, large},
                            elsewhere);
  EXPECT_EQ(Names(this->dir), before);
  EXPECT_EQ(ReadFixture(Path("a.c")), "old\r\n");
  DeleteFileA(huge.c_str());
  DeleteFileA(large.c_str());
  if (limited.standardError.find("AddressSanitizer") != std::string::npos)
    GTEST_SKIP() << "a sanitized program does not start with its addresses limited";
  EXPECT_EQ(limited.exitCode, 2);
  EXPECT_EQ(limited.standardError,
            "patchrun: cannot read the Listing " + large + ": its 268435456 bytes do not fit in memory\n");
}

}  // namespace
