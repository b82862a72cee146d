#include "files/replace_file.h"

#include "files/file_io.h"
#include "files/path_parts.h"
#include "platform/file_replacement.h"

#include <stdio.h>

namespace {

const int kNameAttempts = 16;
const DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// A new file in `place`'s directory, its name in `temporary` (260 bytes).
// Names are tried until one is free; a file of that name is never touched.
HANDLE CreateBeside(const char* place, char* temporary) {
  char drive[_MAX_DRIVE], directory[_MAX_DIR];
  if (!SplitPath(place, drive, directory, nullptr, nullptr)) return INVALID_HANDLE_VALUE;
  unsigned long process = static_cast<unsigned long>(GetCurrentProcessId());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    char name[32];
    snprintf(name, sizeof name, "~pr%lx-%d", process, attempt);
    if (!MakePath(temporary, drive, directory, name, ".tmp")) return INVALID_HANDLE_VALUE;
    HANDLE file = CreateReplacementFile(temporary);
    if (file != INVALID_HANDLE_VALUE) return file;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

DWORD ReplaceWholeFile(const char* path, const void* data, DWORD count) {
  if (count == 0) return 0;
  // The file the name reaches, as the system reads it: "d.c\." is d.c, whose
  // folder, not "d.c\", takes the new file. From here on `path` is that.
  char fullPath[MAX_PATH];
  DWORD length = GetFullPathNameA(path, sizeof fullPath, fullPath, nullptr);
  if (length == 0 || length >= sizeof fullPath) return 0;
  path = fullPath;
  // Refused here too: Wine's replacing move overwrites a read-only file.
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return 0;
  char place[MAX_PATH], temporary[MAX_PATH];
  if (!FindReplacedFile(path, place)) return 0;
  HANDLE file = CreateBeside(place, temporary);
  if (file == INVALID_HANDLE_VALUE) return 0;
  if (WriteAndCloseFile(file, data, count) != count) {
    DeleteFileByName(temporary);
    return 0;
  }
  // A move takes the new file's attributes along; give it the old ones.
  if (attributes & kKeptAttributes) SetFileAttributesA(temporary, attributes & kKeptAttributes);
  return PutReplacementInPlace(temporary, place) ? count : 0;
}
