// A positioned read on Windows: ReadFile at an OVERLAPPED offset, which on
// a handle opened for synchronous reading waits for its bytes.
#include "patchlib/platform/read_at.h"

BOOL ReadFileAt(HANDLE file, ULONGLONG start, void* buffer, DWORD count, DWORD* done) {
  *done = 0;
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(start);
  at.OffsetHigh = static_cast<DWORD>(start >> 32);
  if (ReadFile(file, buffer, count, done, &at)) return TRUE;
  *done = 0;
  return GetLastError() == ERROR_HANDLE_EOF;
}
