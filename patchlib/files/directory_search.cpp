/*
 * Wraps the platform's file calls for searches, directories, attributes and error mode. FindFirst
 * and FindNext receive each entry in a local structure and pass it to FillRecord only on success,
 * which keeps the caller's record intact on failure.
 */
#include "patchlib/files/directory_search.h"

#include <string.h>

namespace {

void FillRecord(const WIN32_FIND_DATAA& found, FindRecord* record) {
  record->attributes = found.dwFileAttributes;
  record->sizeLow = found.nFileSizeLow;
  // The platform allows longer names than the record holds: cut at 255.
  size_t length = strnlen(found.cFileName, sizeof record->name - 1);
  memcpy(record->name, found.cFileName, length);
  record->name[length] = '\0';
}

}  // namespace

int FindFirst(const char* pattern, HANDLE* search, FindRecord* record) {
  WIN32_FIND_DATAA found;
  *search = FindFirstFileA(pattern, &found);
  if (*search == INVALID_HANDLE_VALUE) return 0;
  FillRecord(found, record);
  return 1;
}

int FindNext(HANDLE search, FindRecord* record) {
  WIN32_FIND_DATAA found;
  if (!FindNextFileA(search, &found)) return 0;
  FillRecord(found, record);
  return 1;
}

BOOL FindEnd(HANDLE search) { return FindClose(search); }

BOOL MakeDirectory(const char* path) {
  SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
  return CreateDirectoryA(path, &security);
}

BOOL RemoveDirectoryByName(const char* path) { return RemoveDirectoryA(path); }

BOOL CopyFileAttributes(const char* source, const char* destination, DWORD mask) {
  static const DWORD kEdited[] = {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_SYSTEM,
                                  FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_READONLY};
  DWORD attributes = GetFileAttributesA(source);
  // The failure value has all bits set, so going on would hand the destination false attributes.
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  // Each pass uses up the mask's lowest digit, so the order of kEdited decides which digit governs
  // which attribute. With 0x2201, archive is set and system cleared, while hidden and read-only
  // match neither test and stay as the source has them.
  for (DWORD bit : kEdited) {
    DWORD field = mask & 0xF;
    if (field == 0) attributes &= ~bit;
    if (field == 1) attributes |= bit;
    mask >>= 4;
  }
  return SetFileAttributesA(destination, attributes);
}

UINT GetDriveTypeByLetter(char letter) {
  char root[4] = {letter, ':', '\\', '\0'};
  return GetDriveTypeA(root);
}

UINT SetQuietErrorMode() { return SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }
