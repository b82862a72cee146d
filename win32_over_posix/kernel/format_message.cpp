// FormatMessageA and LocalFree over the C library: the texts are those the
// Windows build shows for the same codes, words and CR LF alike.
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/internal/kernel.h"
#include "win32_over_posix/kernel/format_message.h"

#include <stdlib.h>
#include <string.h>


namespace {

struct SystemText {
  DWORD code;
  const char* words;
};

const SystemText kSystemTexts[] = {
    {ERROR_SUCCESS, "Success."},
    {ERROR_FILE_NOT_FOUND, "File not found."},
    {ERROR_PATH_NOT_FOUND, "Path not found."},
    {ERROR_TOO_MANY_OPEN_FILES, "Too many open files."},
    {ERROR_ACCESS_DENIED, "Access denied."},
    {ERROR_INVALID_HANDLE, "Invalid handle."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory."},
    {ERROR_NO_MORE_FILES, "No more files."},
    {ERROR_GEN_FAILURE, "General failure."},
    {ERROR_SHARING_VIOLATION, "Sharing violation."},
    {ERROR_HANDLE_EOF, "End of file."},
    {ERROR_NOT_SUPPORTED, "Request not supported."},
    {ERROR_FILE_EXISTS, "File exists."},
    {ERROR_INVALID_PARAMETER, "Invalid parameter."},
    {ERROR_DISK_FULL, "Disk full."},
    {ERROR_INSUFFICIENT_BUFFER, "Insufficient buffer."},
    {ERROR_INVALID_NAME, "Invalid name."},
    {ERROR_NEGATIVE_SEEK, "Negative seek."},
    {ERROR_DIR_NOT_EMPTY, "Directory is not empty."},
    {ERROR_NOT_LOCKED, "Segment not locked."},
    {ERROR_ALREADY_EXISTS, "File already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "File name is too long."},
    {ERROR_DIRECTORY, "Directory name invalid."},
};

const char kLineEnd[] = "\r\n";
const DWORD kKnownFlags =
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;

const char* WordsFor(DWORD code) {
  for (const SystemText& text : kSystemTexts)
    if (text.code == code) return text.words;
  return nullptr;
}

DWORD Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

// The caller's pointer is cleared before anything can fail, so that a
// caller that frees it after a failure frees nothing.
DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size,
                     va_list*) {
  bool allocates = flags & FORMAT_MESSAGE_ALLOCATE_BUFFER;
  if (allocates && !buffer) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  if (allocates) *reinterpret_cast<char**>(buffer) = nullptr;
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & ~kKnownFlags))
    return Fail(ERROR_INVALID_PARAMETER);
  const char* words = WordsFor(messageId);
  if (!words) return Fail(ERROR_MR_MID_NOT_FOUND);
  size_t length = strlen(words) + strlen(kLineEnd);
  if (!allocates && length + 1 > size) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (!buffer) return Fail(ERROR_INVALID_PARAMETER);
  char* text = buffer;
  if (allocates) {
    text = static_cast<char*>(systemCalls.malloc(length + 1));
    if (!text) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    *reinterpret_cast<char**>(buffer) = text;
  }
  strcpy(text, words);
  strcat(text, kLineEnd);
  return static_cast<DWORD>(length);
}

HLOCAL LocalFree(HLOCAL memory) {
  free(memory);
  return nullptr;
}
