// Which file a handle holds: GetFileInformationByHandle over fstat.
#pragma once

#include "platform/posix/find.h"
#include "platform/posix/types.h"

typedef struct _BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;

// The open file's attributes, times, size and link count; its volume serial
// number and index name it among all files (the device and inode number),
// whatever path opened it. FALSE (ERROR_INVALID_HANDLE) for a handle that
// is no open file.
BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
