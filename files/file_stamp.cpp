/*
 * Takes a file's identity, size and last write time from an open handle, and compares two such
 * stamps to tell whether a file was replaced or rewritten between them.
 */
#include "files/file_stamp.h"

#include "files/file_io.h"

bool StampOpenFile(HANDLE file, FileStamp* stamp) {
  BY_HANDLE_FILE_INFORMATION information;
  // On failure `*stamp` keeps its old value.
  if (!GetFileInformationByHandle(file, &information)) return false;
  *stamp = FileStamp{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                     information.nFileIndexLow,        information.nFileSizeHigh,
                     information.nFileSizeLow,         information.ftLastWriteTime};
  return true;
}

bool StampFile(const char* path, FileStamp* stamp) {
  HANDLE file = OpenForRead(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool stamped = StampOpenFile(file, stamp);
  CloseFile(file);
  return stamped;
}

// Size and write time are left out, so a file rewritten in place still matches.
bool IsSameFile(const FileStamp* a, const FileStamp* b) {
  return a->volume == b->volume && a->indexHigh == b->indexHigh && a->indexLow == b->indexLow;
}

bool IsUnchanged(const FileStamp* before, const FileStamp* now) {
  // Both size halves count: growth by exactly 4 GiB changes only sizeHigh.
  return IsSameFile(before, now) && before->sizeHigh == now->sizeHigh &&
         before->sizeLow == now->sizeLow &&
         before->written.dwLowDateTime == now->written.dwLowDateTime &&
         before->written.dwHighDateTime == now->written.dwHighDateTime;
}
