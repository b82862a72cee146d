// Kernel directory-search, drive and error-mode calls.
//
// A search reports every entry whose name matches the pattern's last
// component by the Windows wildcard rules ('*' any run, '?' one character,
// ASCII letters in either case, "*.*" every name, dots and stars that
// follow the whole name matching nothing), the one-dot and two-dot
// entries first except in the root. Symbolic links are reported as reparse
// points, with FILE_ATTRIBUTE_DIRECTORY when they lead to a directory, and
// never followed.
#pragma once

#include "win32_over_posix/types.h"

typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *LPFILETIME;

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

// The first match and a search handle, or INVALID_HANDLE_VALUE: missing
// directory ERROR_PATH_NOT_FOUND, nothing matching ERROR_FILE_NOT_FOUND.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA found);
// FALSE with ERROR_NO_MORE_FILES after the last match.
BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA found);
BOOL FindClose(HANDLE search);

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

// The one drive C: (the root) is fixed, and so is any directory on it;
// every other letter, an empty name and what is no directory name nothing.
UINT GetDriveTypeA(LPCSTR root);

#define SEM_FAILCRITICALERRORS 0x0001u
#define SEM_NOGPFAULTERRORBOX 0x0002u
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004u
#define SEM_NOOPENFILEERRORBOX 0x8000u

// Kept for the process and returned; nothing here shows a box anyway.
UINT SetErrorMode(UINT mode);
