#include "patchlib/files/file_stamp.h"

#include "patchlib/files/file_io.h"
#include "patchlib/platform/one_step_replace.h"

#include <stdint.h>

namespace {

FILETIME ToFileTime(const LARGE_INTEGER& ticks) {
  uint64_t all = static_cast<uint64_t>(ticks.QuadPart);
  return FILETIME{static_cast<DWORD>(all), static_cast<DWORD>(all >> 32)};
}

bool SameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// The stamp read from `file`; without `identity`, its volume and index
// are the ones `stamp` holds.
bool ReadStamp(HANDLE file, BOOL identity, FileStamp* stamp) {
  BY_HANDLE_FILE_INFORMATION information;
  information.dwVolumeSerialNumber = stamp->volume;
  information.nFileIndexHigh = stamp->indexHigh;
  information.nFileIndexLow = stamp->indexLow;
  FILE_BASIC_INFO basic;
  if (!ReadOpenFileInformation(file, &information, identity)) return false;
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) return false;
  *stamp = FileStamp{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                     information.nFileIndexLow,        information.nFileSizeHigh,
                     information.nFileSizeLow,         information.ftLastWriteTime,
                     ToFileTime(basic.ChangeTime)};
  return true;
}

}  // namespace

ULONGLONG StampedSize(const FileStamp* stamp) {
  return static_cast<ULONGLONG>(stamp->sizeHigh) << 32 | stamp->sizeLow;
}

bool StampOpenFile(HANDLE file, FileStamp* stamp) {
  *stamp = FileStamp{};
  return ReadStamp(file, TRUE, stamp);
}

bool RestampOpenFile(HANDLE file, FileStamp* stamp) { return ReadStamp(file, FALSE, stamp); }

bool StampFile(const char* path, FileStamp* stamp) {
  HANDLE file = OpenForRead(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool stamped = StampOpenFile(file, stamp);
  CloseFile(file);
  return stamped;
}

bool IsSameFile(const FileStamp* a, const FileStamp* b) {
  return a->volume == b->volume && a->indexHigh == b->indexHigh && a->indexLow == b->indexLow;
}

bool IsUnchanged(const FileStamp* before, const FileStamp* now) {
  return IsSameFile(before, now) && before->sizeHigh == now->sizeHigh &&
         before->sizeLow == now->sizeLow && SameTime(before->written, now->written) &&
         SameTime(before->changed, now->changed);
}
