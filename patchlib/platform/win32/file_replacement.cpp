// The one-step replacement on Windows: the new file is made beside the old
// one and a replacing move puts it in the old one's place; the new file's
// security comes from its folder, as any new file's does. The system
// refuses to replace a file that is open, even to the process holding it,
// so the hold ends just before the move: a program that opens the file in
// between makes the move fail. The new file stays open from its creation
// to just before the move: its flush goes through the handle that wrote it.
// rand_s draws from the system's random source (RtlGenRandom).
#define _CRT_RAND_S
#include "patchlib/platform/file_replacement.h"

#include <stdlib.h>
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

BOOL FillRandomBytes(BYTE* bytes, DWORD count) {
  for (DWORD i = 0; i < count; i += sizeof(unsigned)) {
    unsigned value = 0;
    if (rand_s(&value) != 0) return FALSE;
    DWORD part = count - i < sizeof value ? count - i : sizeof value;
    memcpy(bytes + i, &value, part);
  }
  return TRUE;
}

HANDLE CreateReplacementFile(const char* temporary, HANDLE, DWORD attributes) {
  return CreateFileA(temporary, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                     attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
}

void DiscardReplacementFile(HANDLE file, const char* temporary) {
  CloseHandle(file);
  DeleteFileA(temporary);
}

BOOL PutReplacementInPlace(HANDLE file, const char* temporary, const char* place, HANDLE held) {
  CloseHandle(held);
  CloseHandle(file);
  if (MoveFileExA(temporary, place, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return TRUE;
  DeleteFileA(temporary);
  return FALSE;
}

BOOL FlushReplacementFiles(const HANDLE* files, DWORD count) {
  for (DWORD i = 0; i < count; ++i)
    if (!FlushFileBuffers(files[i])) return FALSE;
  return TRUE;
}

BOOL FlushPlacedFolders(const char* const*, DWORD) { return TRUE; }
