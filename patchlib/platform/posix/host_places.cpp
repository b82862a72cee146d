// Where a program reads and writes by POSIX convention: relative paths from
// the current folder, and what it keeps of its runs in the user's own state
// folder (the XDG base directories), never beside the program, which other
// users may share or write.
#include "patchlib/platform/host_places.h"
#include "win32_over_posix/internal/kernel.h"

#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string StateHome() {
  const char* state = getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return state;
  const char* home = getenv("HOME");
  if (!home || home[0] != '/') {
    const struct passwd* user = getpwuid(geteuid());
    home = user ? user->pw_dir : "";
  }
  return std::string(home) + "/.local/state";
}

// Each missing folder of `path` made 0700, as the base directories ask.
bool MakeFolders(const std::string& path) {
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    std::string step = path.substr(0, end);
    if (systemCalls.mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (end == std::string::npos) return true;
  }
}

// The runner's own folder, which no one else may write: nothing can be
// planted in it.
bool IsPrivateFolder(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode) && info.st_uid == geteuid() && !(info.st_mode & 022)) return true;
  errno = EACCES;
  return false;
}

}  // namespace

int TakesPathsFromProgramFolder(void) { return 0; }

BOOL FindStateFolder(const char* program, char* folder) {
  std::string path = StateHome() + "/" + program;
  std::string named = path + "/";
  folder[0] = '\0';
  if (named.size() >= MAX_PATH) return FailWith(ERROR_FILENAME_EXCED_RANGE);
  memcpy(folder, named.c_str(), named.size() + 1);
  if (!MakeFolders(path) || !IsPrivateFolder(path)) return FailFromErrno(path.c_str());
  return TRUE;
}
