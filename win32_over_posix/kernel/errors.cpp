// The last-error value and the one table that turns an errno into a Windows
// error code. POSIX calls only. A call whose Windows counterpart reports one
// errno differently names that reading here, through ErrnoReading, rather
// than setting its own code.
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/internal/kernel.h"

#include <errno.h>
#include <sys/stat.h>

#include <string>

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

bool ParentIsDirectory(const char* path) {
  std::string parent(path);
  // "missing/" is a missing file of the working directory.
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  size_t slash = parent.find_last_of('/');
  if (slash == std::string::npos) return true;  // relative: the working directory
  parent.resize(slash == 0 ? 1 : slash);
  struct stat info;
  return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

DWORD TableCode(int error, const char* path) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT:
      return path && ParentIsDirectory(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    default: return ERROR_GEN_FAILURE;
  }
}

}  // namespace

DWORD GetLastError(void) { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

DWORD win32_over_posix::PosixErrorToWin32(int error, const char* path, std::initializer_list<ErrnoReading> own) {
  for (const ErrnoReading& reading : own)
    if (reading.error == error) return reading.code;
  return TableCode(error, path);
}

BOOL win32_over_posix::FailFromErrno(const char* path, std::initializer_list<ErrnoReading> own) {
  SetLastError(PosixErrorToWin32(errno, path, own));
  return FALSE;
}

BOOL win32_over_posix::FailWith(DWORD code) {
  SetLastError(code);
  return FALSE;
}
