// Opening a log on POSIX. A planted link is never followed (O_NOFOLLOW), a
// FIFO never waited for (OpenWithoutWaiting), and in a sticky folder that
// everyone may write the kernel's protected_regular rule is kept whatever
// the system's setting: a file there that another user made is not ours to
// write, even for root.
#include "patchlib/platform/log_files.h"
#include "win32_over_posix/internal/kernel.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Another process's file made or removed under the name between two opens,
// again and again: then the log is taken as held.
const int kOpenAttempts = 16;
const int kLogFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
// The link itself, opened without following it.
const ErrnoReading kLink{ELOOP, ERROR_ACCESS_DENIED};

// A new log shows others no more than its model does; its owner may always
// read and write it, or its next record would find it read-only.
mode_t NewLogMode(const char* model) {
  std::string name;
  struct stat info;
  if (!model) return 0666;
  if (!ToPosixPath(model, &name) || stat(name.c_str(), &info) != 0) return 0600;
  return 0600 | (info.st_mode & 0066);
}

// The existing file first, so that an open of a log never creates one
// through what it would not follow; made with O_EXCL only where there is
// nothing at all.
int OpenLog(const std::string& name, bool makes, const char* model, struct stat* info,
            bool* made) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    *made = false;
    int fd = OpenWithoutWaiting(name.c_str(), kLogFlags, 0, info);
    if (fd >= 0 || errno != ENOENT || !makes) return fd;
    *made = true;
    fd = OpenWithoutWaiting(name.c_str(), kLogFlags | O_CREAT | O_EXCL, NewLogMode(model), info);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EWOULDBLOCK;
  return -1;
}

// In a sticky folder that everyone may write: a file that someone else put
// there, or another name of a file put there as a hard link.
bool IsPlanted(const std::string& name, const struct stat& info) {
  struct stat folder;
  if (stat(FolderOfPosixPath(name).c_str(), &folder) != 0) return true;
  const mode_t shared = S_ISVTX | S_IWOTH;
  if ((folder.st_mode & shared) != shared) return false;
  bool owned = info.st_uid == geteuid() || info.st_uid == folder.st_uid;
  return !owned || info.st_nlink != 1;
}

DWORD Refusal(const std::string& name, int fd, const struct stat& info, bool made) {
  if (!made && (NoWriteBit(info) || IsPlanted(name, info))) return ERROR_ACCESS_DENIED;
  return TakeShare(fd, GENERIC_READ | GENERIC_WRITE, 0);
}

}  // namespace

HANDLE OpenLogFile(const char* path, DWORD disposition, const char* model) {
  std::string name;
  if (!ToPosixPath(path, &name)) return INVALID_HANDLE_VALUE;
  struct stat info;
  bool made = false;
  int fd = OpenLog(name, disposition == OPEN_ALWAYS, model, &info, &made);
  if (fd < 0) {
    FailFromErrno(name.c_str(), {kLink});
    return INVALID_HANDLE_VALUE;
  }
  DWORD refusal = Refusal(name, fd, info, made);
  if (refusal != ERROR_SUCCESS) {
    systemCalls.close(fd);
    SetLastError(refusal);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(made ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  return NewHandle(FileObjectOf(fd, GENERIC_READ | GENERIC_WRITE));
}
