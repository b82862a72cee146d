// Kernel file calls. Share modes hold among every open made through this
// layer, in any process (share_modes.cpp); programs that bypass the layer
// are not kept out, except those that lock with flock. No open waits: what
// is neither a regular file nor a directory (a FIFO, a socket, a device) is
// refused with ERROR_ACCESS_DENIED. A directory opens with
// FILE_FLAG_BACKUP_SEMANTICS alone (OPEN_EXISTING or OPEN_ALWAYS), its
// handle holding no bytes to read or write.
#pragma once

#include "win32_over_posix/kernel/attributes.h"
#include "win32_over_posix/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define DELETE 0x00010000u

#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_SHARE_DELETE 0x4u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define MOVEFILE_REPLACE_EXISTING 0x1u
#define MOVEFILE_COPY_ALLOWED 0x2u
#define MOVEFILE_WRITE_THROUGH 0x8u

// A disposition outside CREATE_NEW to TRUNCATE_EXISTING is
// ERROR_INVALID_PARAMETER. CREATE_ALWAYS and TRUNCATE_EXISTING truncate
// whatever the access, but never a read-only file. A file the open makes
// gets the read-only, hidden and system bits of `flagsAndAttributes`; with
// FILE_FLAG_DELETE_ON_CLOSE the last handle of the file in this process
// deletes it at its close. The handle reads and writes only as `access`
// allows (ERROR_ACCESS_DENIED).
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD done,
              LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD done,
               LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
// FALSE (last error set) also when the close reports a write that was lost.
BOOL CloseHandle(HANDLE object);
BOOL DeleteFileA(LPCSTR path);
// A rename. An existing `replacement` is replaced only with
// MOVEFILE_REPLACE_EXISTING (else ERROR_ALREADY_EXISTS), and never when it
// is a directory, read-only or held open (ERROR_ACCESS_DENIED); a directory
// may replace a file. An `existing` held without sharing deletion (the
// working directory too) gives ERROR_SHARING_VIOLATION.
// Across file systems only with MOVEFILE_COPY_ALLOWED (a copy, then the
// source deleted), else ERROR_NOT_SAME_DEVICE.
BOOL MoveFileExA(LPCSTR existing, LPCSTR replacement, DWORD flags);
// The copy has the source's bytes, permission bits and last-write time.
BOOL CopyFileA(LPCSTR existing, LPCSTR newName, BOOL failIfExists);
