// Log appends: each opens its file (creating it when missing), appends at
// the end and closes it again, so a record is in the file when the call
// returns. A log is opened as OpenLogFile opens it: never through a link in
// its last component, only a regular file, never one another user planted
// in a sticky folder. Formatted records are built like printf in a 4096-byte buffer;
// one that needs 4096 bytes or more is dropped (result 0, no file opened),
// and a record is written only up to its first NUL.
#pragma once

#include "patchlib/platform/platform.h"

#define PATCH_PRINTF(formatIndex, firstValue) __attribute__((format(printf, formatIndex, firstValue)))

// 1 once the file was opened, whatever the write did; 0 when it cannot be.
int AppendText(const char* path, const char* text);
int AppendRecord(const char* path, const char* format, ...) PATCH_PRINTF(2, 3);
// The file opened as the appends open it, at its end, for records that
// many writes add in one open: the handle, which the caller closes with
// CloseFile. INVALID_HANDLE_VALUE when it cannot be opened (`*opened` 0),
// or when it was opened but its end could not be found (`*opened` 1), so
// that nothing may be written.
HANDLE OpenForAppend(const char* path, int* opened);
// The same two for a log that is made, when missing, no more readable than
// the file `model` (null: as any new file).
int AppendTextLike(const char* path, const char* model, const char* text);
HANDLE OpenForAppendLike(const char* path, const char* model, int* opened);

// The LogDirectory: a process-wide prefix for the names below, empty until
// set. It is stored with a trailing backslash, added unless the last
// character (a double-byte one taken whole) is one; an empty directory
// empties it again (names are then used unchanged), an over-long one is
// ignored.
void SetLogDirectory(const char* directory);

// Append to LogDirectory + name; a combined path over 259 bytes gives 0.
int AppendLogText(const char* name, const char* text);
HANDLE OpenLogForAppend(const char* name, int* opened);
int AppendLogRecord(const char* name, const char* format, ...) PATCH_PRINTF(2, 3);
int AppendLogInt(const char* name, LONG value);   // " %d\r\n"
int AppendLogHex(const char* name, DWORD value);  // " 0x%x\r\n"
int AppendLogChar(const char* name, BYTE value);  // "%c"
// To LogDirectory + "d.txt".
int AppendDebugRecord(const char* format, ...) PATCH_PRINTF(1, 2);
