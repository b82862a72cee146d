// A positioned read on POSIX: pread, through the system-call table.
#include "patchlib/platform/read_at.h"
#include "win32_over_posix/internal/kernel.h"

#include <errno.h>

// Repeats pread until count bytes are in, the file ends or a read fails, since one call may return
// fewer bytes than asked.
BOOL ReadFileAt(HANDLE file, ULONGLONG start, void* buffer, DWORD count, DWORD* done) {
  *done = 0;
  KernelObject* object = LookUpHandle(file, HandleKind::File);
  if (!object) return FALSE;
  if (!(object->access & FILE_READ_DATA)) return FailWith(ERROR_ACCESS_DENIED);
  char* into = static_cast<char*>(buffer);
  while (*done < count) {
    off_t at = static_cast<off_t>(start + *done);
    ssize_t got = RetryAfterSignal(systemCalls.pread, object->fd, into + *done, count - *done, at);
    // On this FALSE, done still counts the bytes that earlier rounds read.
    if (got < 0) return FailFromErrno(nullptr);
    if (got == 0) break;
    *done += static_cast<DWORD>(got);
  }
  return TRUE;
}
