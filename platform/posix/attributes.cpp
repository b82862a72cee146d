/*
 * Maps the permission bits of a POSIX file to Windows attributes and back. Both directions convert
 * the path first and then use stat, so a symbolic link is judged by the file it leads to.
 */
#include "platform/posix/errors.h"
#include "platform/posix/files.h"
#include "platform/posix/internal.h"

#include <errno.h>
#include <sys/stat.h>

// Read-only is the absence of every write permission bit.
DWORD GetFileAttributesA(LPCSTR path) {
  std::string name;
  struct stat info;
  if (!ToPosixPath(path, &name)) return INVALID_FILE_ATTRIBUTES;
  if (stat(name.c_str(), &info) != 0) {
    FailFromErrno(name.c_str());
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if ((info.st_mode & 0222) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
}

BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
  std::string name;
  struct stat info;
  if (!ToPosixPath(path, &name)) return FALSE;
  if (stat(name.c_str(), &info) != 0) return FailFromErrno(name.c_str());
  mode_t mode = info.st_mode & 07777;
  // Clearing read-only gives write permission to the owner alone, and only when nobody has it:
  // 0444 becomes 0644, while 0464 stays. Other attribute bits are ignored.
  if (attributes & FILE_ATTRIBUTE_READONLY)
    mode &= ~0222;
  else if ((mode & 0222) == 0)
    mode |= 0200;
  return chmod(name.c_str(), mode) == 0 ? TRUE : FailFromErrno(name.c_str());
}
