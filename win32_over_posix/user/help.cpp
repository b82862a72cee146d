// The help viewer through the desktop's opener. POSIX calls only; errors
// through the errno table.
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/user/help.h"
#include "win32_over_posix/internal/kernel.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Starts the opener on `path` with its standard streams on /dev/null, as a
// grandchild, so that nobody waits for it and it leaves no zombie. 0 when
// it started, else the errno of the failure.
int StartOpener(const char* path) {
  pid_t middle = fork();
  if (middle < 0) return errno;
  if (middle == 0) {
    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init(&streams);
    for (int fd = 0; fd < 3; ++fd)
      posix_spawn_file_actions_addopen(&streams, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(path), nullptr};
    pid_t opener;
    _exit(posix_spawnp(&opener, "xdg-open", &streams, nullptr, argv, environ));
  }
  int status = 0;
  if (RetryAfterSignal(waitpid, middle, &status, 0) < 0) return errno;
  return WIFEXITED(status) ? WEXITSTATUS(status) : ECHILD;
}

}  // namespace

BOOL WinHelpA(HWND, LPCSTR helpFile, UINT command, ULONG_PTR) {
  if (command == HELP_QUIT) return TRUE;
  if (command != HELP_FORCEFILE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!helpFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path;
  if (!ToPosixPath(helpFile, &path)) return FALSE;
  // An absolute name: the opener takes it for a file, never an option or
  // a URL.
  char absolute[PATH_MAX];
  struct stat info;
  if (!realpath(path.c_str(), absolute) || stat(absolute, &info) != 0)
    return FailFromErrno(path.c_str());
  if (!S_ISREG(info.st_mode)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  int failure = StartOpener(absolute);
  if (failure == 0) return TRUE;
  errno = failure;
  return FailFromErrno(nullptr);
}
