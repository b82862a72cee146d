// The only door to files: primitives over the platform's file calls, and
// whole-file transfers that open, transfer once and close.
//
// Every open that reads or writes data is exclusive (share mode 0): a file
// that any handle holds open cannot be opened so again until that handle is
// closed. Counts and sizes are
// 32-bit; transfers return the byte count, 0 for every failure.
#pragma once

#include "patchlib/platform/platform.h"

// A file that another program holds for a moment does not fail an open:
// a sharing or lock violation is tried again for about a second before the
// open fails with it.
//
// Primitives: each returns its platform call's result unchanged.
HANDLE OpenForRead(const char* path);    // existing file; INVALID_HANDLE_VALUE
// OpenForRead without waiting for a file held for a moment.
HANDLE OpenForReadAtOnce(const char* path);
HANDLE OpenForUpdate(const char* path);  // opens or creates; contents kept
// OpenForUpdate of a log, as OpenLogFile opens one (no link followed, a
// regular file alone; made no more readable than `model`, null: any).
HANDLE OpenLogForUpdate(const char* path, const char* model);
HANDLE CreateForWrite(const char* path); // creates or truncates to 0
HANDLE CreateNewForWrite(const char* path); // creates; fails when the name exists
// The one open that shares: it reads no data, only which file the name
// reaches and how it stands, so it neither waits for nor keeps out others.
HANDLE OpenToLook(const char* path);
BOOL CloseFile(HANDLE file);
// Both store the count done in every case (0 on failure).
BOOL ReadBytes(HANDLE file, void* buffer, DWORD count, DWORD* done);
BOOL WriteBytes(HANDLE file, const void* buffer, DWORD count, DWORD* done);
// ReadBytes from `start` on (a start past 2 or 4 GiB too), whatever the
// file pointer says; it is left where the platform leaves it
// (platform/read_at.h).
BOOL ReadBytesAt(HANDLE file, ULONGLONG start, void* buffer, DWORD count, DWORD* done);
// New position, or INVALID_SET_FILE_POINTER. method: FILE_BEGIN/CURRENT/END.
DWORD SeekFile(HANDLE file, LONG distance, DWORD method);
// To `position` from the start (one past 2 GiB too): TRUE once there.
BOOL SeekFileTo(HANDLE file, ULONGLONG position);
BOOL DeleteFileByName(const char* path);
// An existing log's contents and its entry in its folder to the disk, so
// that they survive a power loss: TRUE, or FALSE (also for a missing log,
// which is not made, and for one OpenLogForUpdate would not open).
BOOL FlushLogToDisk(const char* path);
BOOL SetWorkingDirectory(const char* path);

// Size of a named file; 0 when missing, open elsewhere, a directory or empty.
DWORD GetFileSizeByName(const char* path);
// Size of a file through its open handle; 0 when it cannot be had.
DWORD SizeOfOpenFile(HANDLE file);

// Reads the whole file into `buffer` (room for its size): the size, or 0
// (for a file of 4 GiB or more too).
DWORD ReadFileInto(const char* path, void* buffer);
// Writes `count` bytes at the file's position and closes it, whatever
// happens: the count when written and closed in full, else 0. Takes
// INVALID_HANDLE_VALUE too (0), so it can follow an open directly.
DWORD WriteAndCloseFile(HANDLE file, const void* data, DWORD count);
// Creates or truncates, then writes `count` bytes: the count, or 0. A count
// of 0 returns 0 at once and leaves the file alone.
DWORD WriteWholeFile(const char* path, const void* data, DWORD count);
// Appends at the end (creating a missing file): the count, or 0. A count of
// 0 returns 0 at once and leaves the file alone.
DWORD AppendToFile(const char* path, const void* data, DWORD count);

// These hand out a new byte array of exactly the returned count, without a
// terminating NUL; the caller releases it with delete[]. A result of 0 hands
// out nothing. They go by the file's whole size, so ReadWholeFile gives 0
// for a file of 4 GiB or more, which no count holds.
DWORD ReadWholeFile(BYTE** buffer, const char* path);
// The first min(n, size) bytes.
DWORD ReadFilePrefix(BYTE** buffer, const char* path, DWORD n);
// n bytes from `start`, or those up to the end when the range runs past it.
DWORD ReadFileRange(BYTE** buffer, const char* path, DWORD start, DWORD n);
