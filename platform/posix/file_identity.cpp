// The kernel's identity of an open file (volume, index, size, times).
// POSIX calls only, through the system-call table; every errno becomes a Windows code through the one table
// in errors.cpp.
#include "platform/posix/file_identity.h"

#include "platform/posix/errors.h"
#include "platform/posix/internal.h"
#include "platform/posix/system_calls.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
  KernelObject* object = LookUpHandle(file, HandleKind::File);
  if (!object) return FALSE;
  struct stat info;
  if (systemCalls.fstat(object->fd, &info) != 0) return FailFromErrno(nullptr);
  memset(information, 0, sizeof *information);
  // The handle holds the file itself, never a link; its extended
  // attributes are reached through the descriptor's own name.
  char own[32];
  snprintf(own, sizeof own, "/proc/self/fd/%d", object->fd);
  information->dwFileAttributes = AttributesOf(own, info);
  information->ftCreationTime = ToFileTime(info.st_mtim);
  information->ftLastAccessTime = ToFileTime(info.st_atim);
  information->ftLastWriteTime = ToFileTime(info.st_mtim);
  information->dwVolumeSerialNumber = static_cast<DWORD>(info.st_dev);
  uint64_t size = static_cast<uint64_t>(info.st_size), index = info.st_ino;
  information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  information->nFileSizeLow = static_cast<DWORD>(size);
  information->nNumberOfLinks = static_cast<DWORD>(info.st_nlink);
  information->nFileIndexHigh = static_cast<DWORD>(index >> 32);
  information->nFileIndexLow = static_cast<DWORD>(index);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
