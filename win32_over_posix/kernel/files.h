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

// Access rights. An open is granted the specific rights: each generic right
// stands for its FILE_GENERIC_ set, MAXIMUM_ALLOWED for every right the file
// permits (no writing of data to a read-only file). Reading data needs
// FILE_READ_DATA, writing FILE_WRITE_DATA or FILE_APPEND_DATA (with the
// latter alone every write goes to the end); sharing counts FILE_READ_DATA
// and FILE_EXECUTE as reading, the two data writes as writing, and DELETE.
// The other rights are granted but check nothing: no security is kept.
#define FILE_READ_DATA 0x0001u
#define FILE_LIST_DIRECTORY 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_ADD_FILE 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_ADD_SUBDIRECTORY 0x0004u
#define FILE_READ_EA 0x0008u
#define FILE_WRITE_EA 0x0010u
#define FILE_EXECUTE 0x0020u
#define FILE_TRAVERSE 0x0020u
#define FILE_DELETE_CHILD 0x0040u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_WRITE_ATTRIBUTES 0x0100u

#define DELETE 0x00010000u
#define READ_CONTROL 0x00020000u
#define WRITE_DAC 0x00040000u
#define WRITE_OWNER 0x00080000u
#define SYNCHRONIZE 0x00100000u
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL
#define STANDARD_RIGHTS_ALL 0x001F0000u
#define SPECIFIC_RIGHTS_ALL 0x0000FFFFu
#define ACCESS_SYSTEM_SECURITY 0x01000000u
#define MAXIMUM_ALLOWED 0x02000000u

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u

#define FILE_GENERIC_READ \
  (STANDARD_RIGHTS_READ | FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_READ_EA | SYNCHRONIZE)
#define FILE_GENERIC_WRITE                                                          \
  (STANDARD_RIGHTS_WRITE | FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA | \
   FILE_APPEND_DATA | SYNCHRONIZE)
#define FILE_GENERIC_EXECUTE \
  (STANDARD_RIGHTS_EXECUTE | FILE_READ_ATTRIBUTES | FILE_EXECUTE | SYNCHRONIZE)
#define FILE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x1FFu)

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
