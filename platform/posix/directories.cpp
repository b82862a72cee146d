#include "platform/posix/errors.h"
#include "platform/posix/files.h"
#include "platform/posix/internal.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Windows answers the length without NUL, or the size it needs with NUL.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
  if (text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

}  // namespace

BOOL SetCurrentDirectoryA(LPCSTR path) {
  std::string name;
  if (!ToPosixPath(path, &name)) return FALSE;
  if (name.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  return chdir(name.c_str()) == 0 ? TRUE : FailFromErrno(name.c_str());
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  char here[4096];
  if (!getcwd(here, sizeof here)) {
    FailFromErrno(nullptr);
    return 0;
  }
  return CopyOut(here, buffer, size);
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  std::string name;
  if (!ToPosixPath(path, &name)) return FALSE;
  if (mkdir(name.c_str(), 0777) == 0) return TRUE;
  if (errno == EEXIST) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  // A missing parent is a missing path, never a missing file.
  SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : PosixErrorToWin32(errno, nullptr));
  return FALSE;
}

// A symbolic link to a directory is removed itself, as Windows removes a
// directory link; what it leads to is never touched.
BOOL RemoveDirectoryA(LPCSTR path) {
  std::string name;
  struct stat info;
  if (!ToPosixPath(path, &name)) return FALSE;
  if (lstat(name.c_str(), &info) != 0) return FailFromErrno(name.c_str());
  DWORD attributes = AttributesOf(name.c_str(), info);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  int removed = S_ISLNK(info.st_mode) ? unlink(name.c_str()) : rmdir(name.c_str());
  return removed == 0 ? TRUE : FailFromErrno(name.c_str());
}

BOOLEAN CreateSymbolicLinkA(LPCSTR link, LPCSTR target, DWORD) {
  std::string from, to;
  if (!ToPosixPath(link, &from) || !ToPosixPath(target, &to)) return FALSE;
  return symlink(to.c_str(), from.c_str()) == 0 ? TRUE : FailFromErrno(from.c_str());
}
