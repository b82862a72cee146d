// Which file a handle holds and its times: GetFileInformationByHandle and
// GetFileInformationByHandleEx over fstat, SetFileTime over futimens.
#pragma once

#include "win32_over_posix/kernel/find.h"
#include "win32_over_posix/types.h"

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

typedef enum _FILE_INFO_BY_HANDLE_CLASS { FileBasicInfo = 0 } FILE_INFO_BY_HANDLE_CLASS;

typedef struct _FILE_BASIC_INFO {
  LARGE_INTEGER CreationTime;
  LARGE_INTEGER LastAccessTime;
  LARGE_INTEGER LastWriteTime;
  LARGE_INTEGER ChangeTime;
  DWORD FileAttributes;
} FILE_BASIC_INFO, *PFILE_BASIC_INFO;

// FileBasicInfo alone: the times as FILETIME ticks, the change time being
// the inode's (any write, rename or attribute change moves it), and the
// attributes. FALSE with ERROR_INVALID_PARAMETER for another class or a
// smaller buffer.
BOOL GetFileInformationByHandleEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind,
                                  LPVOID information, DWORD size);

// Sets the times given; a null one, zero or all ones (0xFFFFFFFF twice) is
// left as it is, any other with the top bit set is ERROR_INVALID_PARAMETER.
// A creation time, which the file system does not keep apart, is ignored.
// All ones does not stop later writes through the handle from moving the
// time, as it does on Windows. No right is checked (Wine checks none
// either). The change time moves, as it does on every change.
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* access,
                 const FILETIME* write);
