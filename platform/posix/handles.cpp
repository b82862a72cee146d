/*
 * Keeps the last error of each thread, turns errno values into Win32 codes and owns the objects
 * behind handles. A handle is the address of a heap copy that NewHandle enters in one process-wide
 * set. LookUpHandle checks that set before it reads the object, and ForgetHandle takes the object
 * out and frees it, so pointers from an earlier lookup end there. Failures leave their code in
 * lastError, to be fetched on the same thread.
 */
#include "platform/posix/errors.h"
#include "platform/posix/internal.h"

#include <errno.h>
#include <sys/stat.h>

#include <unordered_set>

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

std::unordered_set<KernelObject*>& LiveObjects() {
  static std::unordered_set<KernelObject*> live;
  return live;
}

bool ParentIsDirectory(const char* path) {
  std::string parent(path);
  size_t slash = parent.find_last_of('/');
  if (slash == std::string::npos) return true;  // relative: the working directory
  // The root keeps its own slash: "/a" gives "/", while "/a/b" gives "/a".
  parent.resize(slash == 0 ? 1 : slash);
  struct stat info;
  return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

DWORD GetLastError(void) { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

DWORD PosixErrorToWin32(int error, const char* path) {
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
    // A non-blocking flock fails this way while another open holds a conflicting lock.
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    default: return ERROR_GEN_FAILURE;
  }
}

BOOL FailFromErrno(const char* path) {
  // errno is passed by value, so the stat made for ENOENT cannot disturb the code being
  // translated.
  SetLastError(PosixErrorToWin32(errno, path));
  return FALSE;
}

HANDLE NewHandle(const KernelObject& object) {
  KernelObject* copy = new KernelObject(object);
  LiveObjects().insert(copy);
  return copy;
}

KernelObject* LookUpHandle(HANDLE handle, HandleKind kind) {
  KernelObject* object = static_cast<KernelObject*>(handle);
  // The set is searched by address first, so a stale handle is refused without being dereferenced.
  if (LiveObjects().count(object) == 0 || object->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

void ForgetHandle(HANDLE handle) {
  KernelObject* object = static_cast<KernelObject*>(handle);
  LiveObjects().erase(object);
  delete object;
}
