// Which file a path names now, how big it is and when it was last written
// and last changed: enough to tell that two paths name one file (links,
// "..", case), or that a file was replaced or changed since it was looked
// at. The change time is the system's own, which no program sets back: it
// tells a change that kept the size and the last-write time.
#pragma once

#include "patchlib/platform/platform.h"

struct FileStamp {
  DWORD volume;
  DWORD indexHigh, indexLow;
  DWORD sizeHigh, sizeLow;
  FILETIME written;
  FILETIME changed;
  DWORD attributes;  // those a replacement needs (kReadKeptAttributes)
};

// A stamp as the platform's information of a file gives it, and back: the
// identity and attributes of a stamp as that information.
FileStamp StampOfInformation(const BY_HANDLE_FILE_INFORMATION* information,
                             const FILETIME* changed);
void InformationOfStamp(const FileStamp* stamp, BY_HANDLE_FILE_INFORMATION* information);
// The file's size, all 64 bits of it.
ULONGLONG StampedSize(const FileStamp* stamp);

// The stamp of an open file; false when it cannot be had.
bool StampOpenFile(HANDLE file, FileStamp* stamp);
// The stamp of a file just opened, as its open found it.
bool StampAsOpened(HANDLE file, FileStamp* stamp);
// The stamp of `file` again, which `stamp` was made of: its identity,
// which an open file keeps, is not read again.
bool RestampOpenFile(HANDLE file, FileStamp* stamp);
// The stamp of the file at `path`, through one exclusive open for reading;
// false when it cannot be opened.
bool StampFile(const char* path, FileStamp* stamp);

// The stamp of the file at `path` as it stands, whoever holds it open;
// false when it cannot be looked at.
bool LookAtFile(const char* path, FileStamp* stamp);
// Whether the two stamps name one file; and one file of the same size,
// last write and last change.
bool IsSameFile(const FileStamp* a, const FileStamp* b);
bool IsUnchanged(const FileStamp* before, const FileStamp* now);
