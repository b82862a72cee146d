// The one-step replacement on Windows: the new file is made beside the old
// one and a replacing move puts it in the old one's place; the new file's
// security comes from its folder, as any new file's does. The system
// refuses to replace a file that is open, even to the process holding it,
// so the hold ends just before the move: a program that opens the file in
// between makes the move fail.
#include "patchlib/platform/file_replacement.h"

#include <string.h>

BOOL FindReplacedFile(const char* path, char* place) {
  size_t length = strlen(path);
  if (length >= MAX_PATH) return FALSE;
  memcpy(place, path, length + 1);
  return TRUE;
}

BOOL ReplacementReachesEveryName(const char* path, HANDLE held) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(held, &information) || information.nNumberOfLinks != 1)
    return FALSE;
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

HANDLE CreateReplacementFile(const char* temporary, HANDLE) {
  return CreateFileA(temporary, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

BOOL PutReplacementInPlace(const char* temporary, const char* place, HANDLE held) {
  CloseHandle(held);
  if (MoveFileExA(temporary, place, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return TRUE;
  DeleteFileA(temporary);
  return FALSE;
}

BOOL FlushReplacementFiles(const char* const* temporaries, DWORD count) {
  for (DWORD i = 0; i < count; ++i) {
    HANDLE file = CreateFileA(temporaries[i], GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    BOOL flushed = FlushFileBuffers(file);
    if (!CloseHandle(file) || !flushed) return FALSE;
  }
  return TRUE;
}

BOOL FlushPlacedFolders(const char* const*, DWORD) { return TRUE; }
