// The kernel's identity of an open file (volume, index, size, times), and its times set.
// POSIX calls only, through the system-call table; every errno becomes a Windows code through the one table
// in errors.cpp.
#include "win32_over_posix/kernel/file_identity.h"

#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/internal/kernel.h"
#include "win32_over_posix/internal/system_calls.h"

#include <string.h>
#include <sys/stat.h>

namespace {

// The open file's descriptor and fstat; -1 with the error set when the
// handle is no open file or the look fails.
int StatOpenFile(HANDLE file, struct stat* info) {
  KernelObject* object = LookUpHandle(file, HandleKind::File);
  if (!object) return -1;
  if (systemCalls.fstat(object->fd, info) == 0) return object->fd;
  FailFromErrno(nullptr);
  return -1;
}

LARGE_INTEGER ToTicks(const struct timespec& when) {
  FILETIME time = ToFileTime(when);
  LARGE_INTEGER ticks;
  ticks.QuadPart = static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                                        time.dwLowDateTime);
  return ticks;
}

// The time `time` sets: none (UTIME_OMIT) for a null one, zero or all ones,
// which leave the time; false for any other with the top bit set, no time.
bool TimeToSet(const FILETIME* time, struct timespec* when) {
  *when = {0, UTIME_OMIT};
  if (!time) return true;
  bool allOnes = time->dwLowDateTime == 0xFFFFFFFFu && time->dwHighDateTime == 0xFFFFFFFFu;
  if (allOnes || (time->dwLowDateTime == 0 && time->dwHighDateTime == 0)) return true;
  if (time->dwHighDateTime & 0x80000000u) return false;
  *when = FromFileTime(*time);
  return true;
}

}  // namespace

void win32_over_posix::DescribeOpenFile(int fd, const struct stat& info, bool attributes,
                                        LPBY_HANDLE_FILE_INFORMATION information) {
  if (attributes) information->dwFileAttributes = AttributesOfOpenFile(fd, info);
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
}

BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
  struct stat info;
  int fd = StatOpenFile(file, &info);
  if (fd < 0) return FALSE;
  memset(information, 0, sizeof *information);
  DescribeOpenFile(fd, info, true, information);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL GetFileInformationByHandleEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind,
                                  LPVOID information, DWORD size) {
  if (kind != FileBasicInfo || size < sizeof(FILE_BASIC_INFO))
    return FailWith(ERROR_INVALID_PARAMETER);
  struct stat info;
  int fd = StatOpenFile(file, &info);
  if (fd < 0) return FALSE;
  FILE_BASIC_INFO* basic = static_cast<FILE_BASIC_INFO*>(information);
  // No birth time is kept apart: creation is the last write, as above.
  basic->CreationTime = ToTicks(info.st_mtim);
  basic->LastAccessTime = ToTicks(info.st_atim);
  basic->LastWriteTime = ToTicks(info.st_mtim);
  basic->ChangeTime = ToTicks(info.st_ctim);
  basic->FileAttributes = AttributesOfOpenFile(fd, info);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* access,
                 const FILETIME* write) {
  KernelObject* object = LookUpHandle(file, HandleKind::File);
  if (!object) return FALSE;
  struct timespec ignored, times[2];
  if (!TimeToSet(creation, &ignored) || !TimeToSet(access, &times[0]) ||
      !TimeToSet(write, &times[1]))
    return FailWith(ERROR_INVALID_PARAMETER);
  if (systemCalls.futimens(object->fd, times) != 0) return FailFromErrno(nullptr);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
