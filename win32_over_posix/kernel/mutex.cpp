// Named mutexes as lock files, in $XDG_RUNTIME_DIR/patchrun-mutexes or else
// /tmp/patchrun-mutexes-<uid> (mode 0700, checked to be the user's own).
// Every handle holds a shared flock on its name's file; the first is the
// one that could take it exclusively. POSIX calls only; errors through the
// errno table.
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/internal/kernel.h"
#include "win32_over_posix/kernel/mutex.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Within the 255 bytes of a file name.
const size_t kLongestFileName = 250;

// The user's lock folder, opened; -1 (last error set) when it cannot be
// made or belongs to someone else or lets anyone else in.
int OpenLockDirectory(void) {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  std::string path = runtime && runtime[0] == '/'
                         ? std::string(runtime) + "/patchrun-mutexes"
                         : "/tmp/patchrun-mutexes-" + std::to_string(getuid());
  if (systemCalls.mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return FailFromErrno(nullptr), -1;
  int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int directory = systemCalls.open(path.c_str(), flags, 0);
  if (directory < 0) return FailFromErrno(nullptr), -1;
  struct stat info;
  bool own = systemCalls.fstat(directory, &info) == 0 && info.st_uid == getuid();
  if (own && (info.st_mode & 077) == 0) return directory;
  systemCalls.close(directory);
  SetLastError(ERROR_ACCESS_DENIED);
  return -1;
}

// Letters, digits, '-' and '_' stay; every other byte becomes %XX, so no
// name can be '.', '..' or hold a '/'.
std::string EncodedName(const char* prefix, const char* name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string file = prefix;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c) {
    if ((*c < 0x80 && isalnum(*c)) || *c == '-' || *c == '_') {
      file += static_cast<char>(*c);
    } else {
      file += '%';
      file += kHex[*c >> 4];
      file += kHex[*c & 15];
    }
  }
  return file;
}

// The lock file of `name`, or false (last error set) for a name in no
// namespace. "Local\" is the namespace of a bare name, "Global\" one of
// its own.
bool LockFileName(const char* name, std::string* file) {
  const char kGlobal[] = "Global\\", kLocal[] = "Local\\";
  bool global = strncmp(name, kGlobal, sizeof kGlobal - 1) == 0;
  if (global)
    name += sizeof kGlobal - 1;
  else if (strncmp(name, kLocal, sizeof kLocal - 1) == 0)
    name += sizeof kLocal - 1;
  if (strchr(name, '\\')) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  *file = EncodedName(global ? "g-" : "m-", name);
  if (file->size() <= kLongestFileName) return true;
  SetLastError(ERROR_FILENAME_EXCED_RANGE);
  return false;
}

// Opens the name's lock file and holds it shared; `first` tells whether no
// other handle held it. Creators take turns on the gate file, so that the
// step from the exclusive test to the shared hold is never seen halfway.
int HoldName(int directory, const std::string& file, bool* first) {
  int gate = systemCalls.openat(directory, "gate", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (gate < 0) return FailFromErrno(nullptr), -1;
  int fd = -1;
  if (systemCalls.flock(gate, LOCK_EX) == 0) {
    fd = systemCalls.openat(directory, file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      *first = systemCalls.flock(fd, LOCK_EX | LOCK_NB) == 0;
      systemCalls.flock(fd, LOCK_SH);
    }
  }
  if (fd < 0) FailFromErrno(nullptr);
  systemCalls.close(gate);
  return fd;
}

}  // namespace

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_SUCCESS);
    return NewHandle(MutexObjectOf(-1));
  }
  std::string file;
  if (!LockFileName(name, &file)) return nullptr;
  int directory = OpenLockDirectory();
  if (directory < 0) return nullptr;
  bool first = false;
  int fd = HoldName(directory, file, &first);
  systemCalls.close(directory);
  if (fd < 0) return nullptr;
  SetLastError(first ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  return NewHandle(MutexObjectOf(fd));
}
