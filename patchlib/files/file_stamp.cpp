#include "patchlib/files/file_stamp.h"

#include "patchlib/files/file_io.h"
#include "patchlib/platform/one_step_replace.h"

#include <stdint.h>

namespace {

bool SameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// The stamp read from `file`: its `parts` read again, the rest kept.
bool ReadStamp(HANDLE file, DWORD parts, FileStamp* stamp) {
  BY_HANDLE_FILE_INFORMATION information;
  InformationOfStamp(stamp, &information);
  FILETIME changed;
  if (!ReadOpenFileInformation(file, &information, &changed, parts)) return false;
  *stamp = StampOfInformation(&information, &changed);
  return true;
}

}  // namespace

FileStamp StampOfInformation(const BY_HANDLE_FILE_INFORMATION* information,
                             const FILETIME* changed) {
  return FileStamp{information->dwVolumeSerialNumber, information->nFileIndexHigh,
                   information->nFileIndexLow,        information->nFileSizeHigh,
                   information->nFileSizeLow,         information->ftLastWriteTime,
                   *changed,                          information->dwFileAttributes};
}

void InformationOfStamp(const FileStamp* stamp, BY_HANDLE_FILE_INFORMATION* information) {
  information->dwFileAttributes = stamp->attributes;
  information->dwVolumeSerialNumber = stamp->volume;
  information->nFileIndexHigh = stamp->indexHigh;
  information->nFileIndexLow = stamp->indexLow;
}

ULONGLONG StampedSize(const FileStamp* stamp) {
  return static_cast<ULONGLONG>(stamp->sizeHigh) << 32 | stamp->sizeLow;
}

bool StampOpenFile(HANDLE file, FileStamp* stamp) {
  *stamp = FileStamp{};
  return ReadStamp(file, kReadIdentity | kReadKeptAttributes, stamp);
}

bool StampAsOpened(HANDLE file, FileStamp* stamp) {
  *stamp = FileStamp{};
  return ReadStamp(file, kReadIdentity | kReadKeptAttributes | kReadAsOpened, stamp);
}

bool RestampOpenFile(HANDLE file, FileStamp* stamp) {
  return ReadStamp(file, kReadKeptAttributes, stamp);
}

namespace {

// The stamp of the file `open` opens at `path`.
bool StampOpened(HANDLE (*open)(const char*), const char* path, FileStamp* stamp) {
  HANDLE file = open(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool stamped = StampOpenFile(file, stamp);
  CloseFile(file);
  return stamped;
}

}  // namespace

bool StampFile(const char* path, FileStamp* stamp) { return StampOpened(OpenForRead, path, stamp); }

bool LookAtFile(const char* path, FileStamp* stamp) { return StampOpened(OpenToLook, path, stamp); }

bool IsSameFile(const FileStamp* a, const FileStamp* b) {
  // An index is unique only within its volume, so the volume has to match too.
  return a->volume == b->volume && a->indexHigh == b->indexHigh && a->indexLow == b->indexLow;
}

bool IsUnchanged(const FileStamp* before, const FileStamp* now) {
  return IsSameFile(before, now) && before->sizeHigh == now->sizeHigh &&
         before->sizeLow == now->sizeLow && SameTime(before->written, now->written) &&
         SameTime(before->changed, now->changed);
}
