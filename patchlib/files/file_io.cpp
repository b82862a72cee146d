#include "patchlib/files/file_io.h"
#include "patchlib/platform/read_at.h"

#include "patchlib/platform/log_files.h"
#include "patchlib/platform/one_step_replace.h"

#include <new>

namespace {

// Scanners, indexers and backups hold a file for a moment, and so, on
// POSIX, does anything that looks at a process's open files: such a
// refusal is tried again, the pause doubling up to its cap, until the
// pauses reach about a second; only then is the file held.
const DWORD kFirstPause = 1;
const DWORD kLongestPause = 50;
const DWORD kPatience = 1000;

bool IsHeldForNow(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// One open of a file, made again while the file is held.
struct Opening {
  const char* path;
  DWORD access;
  DWORD disposition;
  const char* model;  // a log's: what a new one may show
};

HANDLE OpenWithoutSharing(const Opening& opening) {
  return CreateFileA(opening.path, opening.access, 0, nullptr, opening.disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE OpenAsLog(const Opening& opening) {
  return OpenLogFile(opening.path, opening.disposition, opening.model);
}

HANDLE OpenPatiently(HANDLE (*open)(const Opening&), const Opening& opening, DWORD patience) {
  DWORD waited = 0, pause = kFirstPause;
  for (;;) {
    HANDLE file = open(opening);
    if (file != INVALID_HANDLE_VALUE || !IsHeldForNow(GetLastError()) || waited >= patience)
      return file;
    Sleep(pause);
    waited += pause;
    pause = pause * 2 < kLongestPause ? pause * 2 : kLongestPause;
  }
}

HANDLE OpenExclusive(const char* path, DWORD access, DWORD disposition,
                     DWORD patience = kPatience) {
  return OpenPatiently(OpenWithoutSharing, Opening{path, access, disposition, nullptr}, patience);
}

// A start past 2 GiB is no negative distance: the high part makes the
// low one unsigned, and reaches past 4 GiB.
bool SeekFromBegin(HANDLE file, ULONGLONG start) {
  DWORD low = static_cast<DWORD>(start);
  LONG high = static_cast<LONG>(start >> 32);
  LONG wantedHigh = high;
  return SetFilePointer(file, static_cast<LONG>(low), &high, FILE_BEGIN) == low &&
         high == wantedHigh;
}

// The whole size of an open file, 4 GiB and more too; 0 when it cannot be
// had.
ULONGLONG WholeSizeOfOpenFile(HANDLE file) {
  DWORD high = 0;
  SetLastError(ERROR_SUCCESS);
  DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return 0;
  return static_cast<ULONGLONG>(high) << 32 | low;
}

// Reads up to `n` bytes from `start` (fewer when the file ends first) into
// a new buffer of exactly the count read, through one open: the count, or 0
// when the file cannot be opened, holds nothing there or reads short. A
// read of the `whole` file gives 0 for one of 4 GiB or more, whose bytes
// no count can hold: never a part of it taken for the whole.
DWORD ReadNewBuffer(BYTE** buffer, const char* path, DWORD start, DWORD n, bool whole) {
  HANDLE file = OpenForRead(path);
  if (file == INVALID_HANDLE_VALUE) return 0;
  ULONGLONG size = WholeSizeOfOpenFile(file);
  ULONGLONG left = start >= size ? 0 : size - start;
  DWORD count = whole && left > n ? 0 : n < left ? n : static_cast<DWORD>(left);
  BYTE* bytes = count == 0 ? nullptr : new (std::nothrow) BYTE[count];
  DWORD done = 0;
  if (bytes) ReadBytesAt(file, start, bytes, count, &done);
  CloseFile(file);
  if (!bytes || done != count) {
    delete[] bytes;
    return 0;
  }
  *buffer = bytes;
  return count;
}

}  // namespace

HANDLE OpenForRead(const char* path) { return OpenExclusive(path, GENERIC_READ, OPEN_EXISTING); }

HANDLE OpenForReadAtOnce(const char* path) {
  return OpenExclusive(path, GENERIC_READ, OPEN_EXISTING, 0);
}

HANDLE OpenForUpdate(const char* path) {
  return OpenExclusive(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
}

HANDLE OpenLogForUpdate(const char* path, const char* model) {
  return OpenPatiently(OpenAsLog, Opening{path, 0, OPEN_ALWAYS, model}, kPatience);
}

HANDLE CreateForWrite(const char* path) {
  return OpenExclusive(path, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
}

HANDLE CreateNewForWrite(const char* path) {
  return OpenExclusive(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
}

HANDLE OpenToLook(const char* path) {
  const DWORD everyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  return CreateFileA(path, FILE_READ_ATTRIBUTES, everyShare, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

BOOL CloseFile(HANDLE file) { return CloseHandle(file); }

BOOL ReadBytes(HANDLE file, void* buffer, DWORD count, DWORD* done) {
  *done = 0;
  BOOL ok = ReadFile(file, buffer, count, done, nullptr);
  if (!ok) *done = 0;
  return ok;
}

BOOL WriteBytes(HANDLE file, const void* buffer, DWORD count, DWORD* done) {
  *done = 0;
  BOOL ok = WriteFile(file, buffer, count, done, nullptr);
  if (!ok) *done = 0;
  return ok;
}

BOOL ReadBytesAt(HANDLE file, ULONGLONG start, void* buffer, DWORD count, DWORD* done) {
  return ReadFileAt(file, start, buffer, count, done);
}

DWORD SeekFile(HANDLE file, LONG distance, DWORD method) {
  return SetFilePointer(file, distance, nullptr, method);
}

BOOL SeekFileTo(HANDLE file, ULONGLONG position) { return SeekFromBegin(file, position); }

BOOL DeleteFileByName(const char* path) { return DeleteFileA(path); }

BOOL FlushLogToDisk(const char* path) {
  HANDLE file = OpenPatiently(OpenAsLog, Opening{path, 0, OPEN_EXISTING, nullptr}, kPatience);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  BOOL flushed = FlushFileBuffers(file);
  if (!CloseFile(file) || !flushed) return FALSE;
  return FlushPlacedFolders(&path, 1);
}

BOOL SetWorkingDirectory(const char* path) { return SetCurrentDirectoryA(path); }

DWORD SizeOfOpenFile(HANDLE file) {
  DWORD size = GetFileSize(file, nullptr);
  return size == INVALID_FILE_SIZE ? 0 : size;
}

DWORD GetFileSizeByName(const char* path) {
  HANDLE file = OpenForRead(path);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD size = SizeOfOpenFile(file);
  CloseFile(file);
  return size;
}

// The size comes from the handle that reads the file: one open, not two.
// One of 4 GiB or more cannot be read in full.
DWORD ReadFileInto(const char* path, void* buffer) {
  HANDLE file = OpenForRead(path);
  if (file == INVALID_HANDLE_VALUE) return 0;
  ULONGLONG whole = WholeSizeOfOpenFile(file);
  DWORD size = whole > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(whole);
  DWORD done = 0;
  if (size != 0) ReadBytes(file, buffer, size, &done);
  CloseFile(file);
  return size != 0 && done == size ? size : 0;
}

DWORD WriteAndCloseFile(HANDLE file, const void* data, DWORD count) {
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD done = 0;
  WriteBytes(file, data, count, &done);
  // A close can report what the writes could not yet.
  bool closed = CloseFile(file);
  return closed && done == count ? count : 0;
}

DWORD WriteWholeFile(const char* path, const void* data, DWORD count) {
  if (count == 0) return 0;
  return WriteAndCloseFile(CreateForWrite(path), data, count);
}

DWORD AppendToFile(const char* path, const void* data, DWORD count) {
  if (count == 0) return 0;
  HANDLE file = OpenForUpdate(path);
  if (file != INVALID_HANDLE_VALUE && SeekFile(file, 0, FILE_END) == INVALID_SET_FILE_POINTER) {
    CloseFile(file);
    return 0;
  }
  return WriteAndCloseFile(file, data, count);
}

DWORD ReadWholeFile(BYTE** buffer, const char* path) {
  return ReadNewBuffer(buffer, path, 0, 0xFFFFFFFFu, true);
}

DWORD ReadFilePrefix(BYTE** buffer, const char* path, DWORD n) {
  return ReadNewBuffer(buffer, path, 0, n, false);
}

DWORD ReadFileRange(BYTE** buffer, const char* path, DWORD start, DWORD n) {
  return ReadNewBuffer(buffer, path, start, n, false);
}
