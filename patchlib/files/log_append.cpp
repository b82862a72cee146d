#include "patchlib/files/log_append.h"

#include "patchlib/files/file_io.h"
#include "patchlib/files/path_parts.h"

#include <stdarg.h>
#include <string.h>

namespace {

const size_t kRecordSize = 4096;
char logDirectory[MAX_PATH];

// Formats the record and hands it to `append`; a record that needs 4096
// bytes or more is dropped with 0 before any file is opened.
int AppendFormatted(int (*append)(const char*, const char*), const char* name,
                    const char* format, va_list values) {
  char record[kRecordSize];
  int length = vsnprintf(record, kRecordSize, format, values);
  // vsnprintf returns the length the whole record needs, even when it was cut: 4095 fits with its
  // NUL, 4096 does not.
  if (length < 0 || static_cast<size_t>(length) >= kRecordSize) return 0;
  return append(name, record);
}

// LogDirectory + name into `path` (MAX_PATH bytes): false when it does not fit.
bool LogPath(const char* name, char* path) {
  size_t prefix = strlen(logDirectory), length = strlen(name);
  if (prefix + length >= MAX_PATH) return false;
  memcpy(path, logDirectory, prefix);
  memcpy(path + prefix, name, length + 1);
  return true;
}

}  // namespace

HANDLE OpenForAppendLike(const char* path, const char* model, int* opened) {
  HANDLE file = OpenLogForUpdate(path, model);
  *opened = file != INVALID_HANDLE_VALUE;
  if (!*opened || SeekFile(file, 0, FILE_END) != INVALID_SET_FILE_POINTER) return file;
  CloseFile(file);
  return INVALID_HANDLE_VALUE;
}

HANDLE OpenForAppend(const char* path, int* opened) {
  return OpenForAppendLike(path, nullptr, opened);
}

int AppendTextLike(const char* path, const char* model, const char* text) {
  int opened = 0;
  HANDLE file = OpenForAppendLike(path, model, &opened);
  if (file == INVALID_HANDLE_VALUE) return opened;
  DWORD length = static_cast<DWORD>(strlen(text));
  DWORD done = 0;
  if (length > 0) WriteBytes(file, text, length, &done);
  CloseFile(file);
  return 1;
}

int AppendText(const char* path, const char* text) { return AppendTextLike(path, nullptr, text); }

int AppendRecord(const char* path, const char* format, ...) {
  va_list values;
  va_start(values, format);
  int result = AppendFormatted(AppendText, path, format, values);
  va_end(values);
  return result;
}

void SetLogDirectory(const char* directory) {
  size_t length = strlen(directory);
  // Judged by the last character whole: a double-byte one whose second byte
  // is 0x5C is no backslash, and the logs must go inside the directory.
  bool hasBackslash = length == 0 || *LastCharacter(directory) == '\\';
  size_t stored = length + (hasBackslash ? 0 : 1);
  // Checked before the first byte is copied, so a refused directory leaves the former one in
  // force. A 259-byte one without a backslash would store 260 and is refused.
  if (stored >= sizeof logDirectory) return;
  memcpy(logDirectory, directory, length);
  if (!hasBackslash) logDirectory[length] = '\\';
  logDirectory[stored] = '\0';
}

int AppendLogText(const char* name, const char* text) {
  char path[MAX_PATH];
  return LogPath(name, path) ? AppendText(path, text) : 0;
}

HANDLE OpenLogForAppend(const char* name, int* opened) {
  char path[MAX_PATH];
  *opened = 0;
  return LogPath(name, path) ? OpenForAppend(path, opened) : INVALID_HANDLE_VALUE;
}

int AppendLogRecord(const char* name, const char* format, ...) {
  va_list values;
  va_start(values, format);
  int result = AppendFormatted(AppendLogText, name, format, values);
  va_end(values);
  return result;
}

int AppendLogInt(const char* name, LONG value) {
  // The cast makes the argument match %d whatever integer type LONG is.
  return AppendLogRecord(name, " %d\r\n", static_cast<int>(value));
}

int AppendLogHex(const char* name, DWORD value) {
  return AppendLogRecord(name, " 0x%x\r\n", static_cast<unsigned>(value));
}

// A value of 0 formats as an empty text: the file is opened, nothing is written and the result is
// still 1.
int AppendLogChar(const char* name, BYTE value) { return AppendLogRecord(name, "%c", value); }

int AppendDebugRecord(const char* format, ...) {
  va_list values;
  va_start(values, format);
  int result = AppendFormatted(AppendLogText, "d.txt", format, values);
  va_end(values);
  return result;
}
