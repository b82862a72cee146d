// Fixtures the POSIX-only tests share.
#pragma once

#include <dirent.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

extern char** environ;

// A directory on the RAM disk, which is another file system than the
// scratch folder's disk, and which every user may reach.
struct RamDirectory {
  std::string path;
  RamDirectory() {
    char name[] = "/dev/shm/patchrun-XXXXXX";
    if (mkdtemp(name)) path = name;
  }
  ~RamDirectory() {
    if (!path.empty()) system(("rm -rf '" + path + "'").c_str());
  }
};

// A path as the tests' fixtures give it, with '/' for every '\'.
inline std::string PosixPath(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// The entries of `dir` whose names do not start with a dot.
inline std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  DIR* listing = opendir(dir.c_str());
  if (!listing) return names;
  while (dirent* entry = readdir(listing))
    if (entry->d_name[0] != '.') names.insert(entry->d_name);
  closedir(listing);
  return names;
}

// This process's environment without the variables whose entries start
// with one of `dropped` ("DISPLAY=", "LC_"), and then `added`.
inline std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& dropped,
                                                   const std::vector<std::string>& added) {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable; ++variable) {
    bool drop = false;
    for (const std::string& prefix : dropped)
      drop = drop || strncmp(*variable, prefix.c_str(), prefix.size()) == 0;
    if (!drop) variables.push_back(*variable);
  }
  variables.insert(variables.end(), added.begin(), added.end());
  return variables;
}

// Runs the tests `filter` names in a new process of this test program with
// the environment `variables`; whether they all passed (exit code 0).
inline bool RunTestsInOwnProcess(const std::string& filter, std::vector<std::string> variables) {
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return false;
  self[length] = '\0';
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(&variable[0]);
  environment.push_back(nullptr);
  std::string option = "--gtest_filter=" + filter;
  char* argv[] = {self, &option[0], nullptr};
  pid_t child;
  if (posix_spawn(&child, self, nullptr, nullptr, argv, environment.data()) != 0) return false;
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
