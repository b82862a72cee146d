// Bytes on their way into an open log, gathered in the caller's buffer so
// that they go in few writes. A failed write loses the rest, as an append's
// does.
#pragma once

#include "patchlib/platform/platform.h"

struct LogOutput {
  BYTE* buffer;
  DWORD size;  // of the buffer, at least 1
  HANDLE file;
  DWORD used;
  bool failed;
};

LogOutput StartLogOutput(HANDLE file, BYTE* buffer, DWORD size);
void PutLogBytes(LogOutput* output, const void* bytes, DWORD length);
// Writes what the buffer holds.
void DrainLogOutput(LogOutput* output);
