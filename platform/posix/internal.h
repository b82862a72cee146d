// What the POSIX layer's own files share; no system file includes this.
#pragma once

#include "platform/posix/types.h"

#include <string>
#include <sys/types.h>

// The Win32 code for errno `error` after a call on the POSIX path `path`
// (null when the call named none); ENOENT becomes a missing file when the
// parent directory exists and a missing path otherwise.
DWORD PosixErrorToWin32(int error, const char* path);

// Sets the last error from errno and returns FALSE, for one-line failures.
BOOL FailFromErrno(const char* path);

// A Windows path as the POSIX system names it: backslashes that are not the
// second byte of a double-byte character become '/', and the one drive C:
// is the root. Returns false (last error set) for a path on another drive.
bool ToPosixPath(const char* windowsPath, std::string* posixPath);

struct stat;
// Read-only: no write permission bit at all, which binds root too.
bool NoWriteBit(const struct stat& info);
// The Win32 attribute bits of the entry at `posixPath`, whose lstat is
// `info`: see attributes.cpp.
DWORD AttributesOf(const char* posixPath, const struct stat& info);
// Whether another open without sharing holds the file now.
bool IsHeldElsewhere(const char* posixPath);

// Kernel objects behind a HANDLE.
enum class HandleKind { File, Process };
struct KernelObject {
  HandleKind kind;
  int fd;       // File
  pid_t pid;    // Process
  bool exited;  // Process
  int status;   // Process, once exited
};

HANDLE NewHandle(const KernelObject& object);
// The object behind a live handle of that kind, or null (last error set).
KernelObject* LookUpHandle(HANDLE handle, HandleKind kind);
void ForgetHandle(HANDLE handle);
