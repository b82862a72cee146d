// On POSIX the tool, started from a command line with nothing it can run,
// says why on standard error; it still exits with 0 and changes no file.
#include "tests/program_run.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

namespace {

std::string HostPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

struct Started {
  int exitCode = -1;
  std::string standardError;
};

// Runs the program with `arguments` from `current`; what it wrote on
// standard error, and its exit code.
Started RunFrom(const std::string& program, const std::vector<std::string>& arguments,
            const std::string& current) {
  Started started;
  int ends[2];
  if (pipe(ends) != 0) return started;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  std::string here = HostPath(current);
  posix_spawn_file_actions_addchdir_np(&actions, here.c_str());
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  char bytes[512];
  for (ssize_t n; spawned == 0 && (n = read(ends[0], bytes, sizeof bytes)) > 0;)
    started.standardError.append(bytes, static_cast<size_t>(n));
  close(ends[0]);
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
  };
  std::string notFound = "patchrun: cannot read the Listing " + dir + "/missing.txt: ";
  const Case cases[] = {
      {"no argument", {}, "usage: patchrun LISTING\n"},
      {"only quotes", {"\"\""}, "usage: patchrun LISTING\n"},
      // A relative path is taken from the program's directory, not the current one.
      {"relative name of nothing", {"missing.txt"}, notFound},
      {"full path of nothing", {dir + "/missing.txt"}, notFound},
      {"empty Listing", {dir + "/empty.txt"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> before = Names(this->dir);
    Started started = RunFrom(program, c.arguments, elsewhere);
    EXPECT_EQ(started.exitCode, 0);
    if (c.said.empty() || c.said.back() == '\n') {
      EXPECT_EQ(started.standardError, c.said);
    } else {
      EXPECT_EQ(started.standardError.rfind(c.said, 0), 0u) << started.standardError;
      EXPECT_NE(started.standardError.find("(a relative path is taken from the program's directory)\n"),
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

}  // namespace
