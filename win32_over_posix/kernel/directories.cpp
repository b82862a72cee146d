// Kernel directory calls. POSIX calls only, through the system-call table;
// every errno becomes a Windows code through the one table in errors.cpp.
#include "win32_over_posix/kernel/attributes.h"
#include "win32_over_posix/kernel/directories.h"
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/internal/kernel.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creating a directory or a link: an existing name is ERROR_ALREADY_EXISTS,
// and a missing parent is a missing path, never a missing file.
const ErrnoReading kNameTaken{EEXIST, ERROR_ALREADY_EXISTS};
const ErrnoReading kNoParent{ENOENT, ERROR_PATH_NOT_FOUND};

// Windows answers the length without NUL, or the size it needs with NUL.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
  if (text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

}  // namespace

// No name at all is an invalid name to these two.
BOOL SetCurrentDirectoryA(LPCSTR path) {
  std::string name;
  if (IsBlankName(path)) return FailWith(ERROR_INVALID_NAME);
  if (!ToFullPosixPath(path, &name)) return FALSE;
  if (systemCalls.chdir(name.c_str()) != 0) return FailFromErrno(name.c_str());
  RememberWorkingDirectory(name);
  return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  std::string here;
  if (!WorkingDirectory(&here)) return 0;
  return CopyOut(here, buffer, size);
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  std::string name;
  if (!ToPosixPath(path, &name)) return FALSE;
  if (systemCalls.mkdir(name.c_str(), 0777) == 0) return TRUE;
  return FailFromErrno(nullptr, {kNameTaken, kNoParent});
}

// A symbolic link to a directory is removed itself, as Windows removes a
// directory link; what it leads to is never touched.
BOOL RemoveDirectoryA(LPCSTR path) {
  std::string name;
  struct stat info;
  if (IsBlankName(path)) return FailWith(ERROR_INVALID_NAME);
  if (!ToPosixPath(path, &name)) return FALSE;
  if (lstat(name.c_str(), &info) != 0) return FailFromErrno(name.c_str());
  DWORD attributes = AttributesOf(name.c_str(), info);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FailWith(ERROR_DIRECTORY);
  if (S_ISLNK(info.st_mode))
    return systemCalls.unlink(name.c_str()) == 0 ? TRUE : FailFromErrno(name.c_str());
  int removing = -1;
  DWORD refusal = TakeDeleteAccess(name.c_str(), info, &removing);
  if (refusal != ERROR_SUCCESS) return FailWith(refusal);
  BOOL removed = systemCalls.rmdir(name.c_str()) == 0 ? TRUE : FailFromErrno(name.c_str());
  DropDeleteAccess(removing);
  return removed;
}

BOOL CreateHardLinkA(LPCSTR link, LPCSTR existing, LPSECURITY_ATTRIBUTES) {
  std::string from, to;
  if (!ToPosixPath(link, &from) || !ToPosixPath(existing, &to)) return FALSE;
  return ::link(to.c_str(), from.c_str()) == 0 ? TRUE : FailFromErrno(from.c_str(), {kNameTaken});
}

BOOLEAN CreateSymbolicLinkA(LPCSTR link, LPCSTR target, DWORD) {
  std::string from, to;
  if (!ToPosixPath(link, &from) || !ToPosixLinkTarget(target, &to)) return FALSE;
  return systemCalls.symlink(to.c_str(), from.c_str()) == 0 ? TRUE : FailFromErrno(from.c_str());
}
