// The one-step replacement on Windows: the new file is made beside the old
// one and a replacing move puts it in the old one's place; the new file
// takes the old one's access list from its creation on, as a replacement by
// ReplaceFile keeps it. The system refuses to replace a file that is open,
// even to the process holding it, so the hold ends just before the move: a
// program that opens the file in between makes the move fail. The new file
// stays open from its creation to just before the move: its flush goes
// through the handle that wrote it.
// rand_s draws from the system's random source (RtlGenRandom).
#define _CRT_RAND_S
#include "patchlib/platform/one_step_replace.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

// Room for the usual access list: one call reads it, where asking for its
// size first would take two (each a request to Wine's server).
const DWORD kUsualAccessListBytes = 256;

// The access list (DACL) of the file open as `file`; empty when it cannot
// be read.
std::vector<char> AccessListOf(HANDLE file) {
  std::vector<char> descriptor(kUsualAccessListBytes);
  DWORD needed = 0;
  BOOL read = GetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, descriptor.data(),
                                      kUsualAccessListBytes, &needed);
  if (!read && GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed > kUsualAccessListBytes) {
    descriptor.resize(needed);
    read = GetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, descriptor.data(), needed,
                                   &needed);
  }
  if (!read) {
    descriptor.clear();
    return descriptor;
  }
  descriptor.resize(GetSecurityDescriptorLength(descriptor.data()));
  return descriptor;
}

// Gives the new file `made` the access list of the file held as `held`.
// Left alone when they are the same already: under Wine, which keeps no
// list but the file's mode, setting one rewrites the mode from it (the
// group as the owner, execution with reading), so only a list that differs
// is worth that. Where none can be read (a file system without them) the
// new file keeps its folder's.
void TakeAccessList(HANDLE held, HANDLE made) {
  std::vector<char> old = AccessListOf(held);
  if (old.empty() || old == AccessListOf(made)) return;
  SetKernelObjectSecurity(made, DACL_SECURITY_INFORMATION, old.data());
}

FILETIME ToFileTime(const LARGE_INTEGER& ticks) {
  ULONGLONG all = static_cast<ULONGLONG>(ticks.QuadPart);
  return FILETIME{static_cast<DWORD>(all), static_cast<DWORD>(all >> 32)};
}

}  // namespace

BOOL FindReplacedFile(const char* path, HANDLE held, BY_HANDLE_FILE_INFORMATION* information,
                      FILETIME* changed, char* place) {
  size_t length = strlen(path);
  if (length >= MAX_PATH) return FALSE;
  memcpy(place, path, length + 1);
  return ReadOpenFileInformation(held, information, changed, kReadKeptAttributes);
}

BOOL ReadOpenFileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION* information,
                             FILETIME* changed, DWORD parts) {
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) return FALSE;
  *changed = ToFileTime(basic.ChangeTime);
  if (parts & kReadIdentity) return GetFileInformationByHandle(file, information);
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard))
    return FALSE;
  ULONGLONG size = static_cast<ULONGLONG>(standard.EndOfFile.QuadPart);
  information->dwFileAttributes = basic.FileAttributes;
  information->ftCreationTime = ToFileTime(basic.CreationTime);
  information->ftLastAccessTime = ToFileTime(basic.LastAccessTime);
  information->ftLastWriteTime = ToFileTime(basic.LastWriteTime);
  information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  information->nFileSizeLow = static_cast<DWORD>(size);
  information->nNumberOfLinks = standard.NumberOfLinks;
  return TRUE;
}

BOOL ReplacementReachesEveryName(const char* path, HANDLE held) {
  BY_HANDLE_FILE_INFORMATION information;
  FILETIME changed;
  if (!ReadOpenFileInformation(held, &information, &changed, 0) ||
      information.nNumberOfLinks != 1)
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

HANDLE CreateReplacementFile(const char* temporary, HANDLE held, DWORD attributes) {
  HANDLE made = CreateFileA(temporary, GENERIC_READ | GENERIC_WRITE | READ_CONTROL | WRITE_DAC, 0,
                            nullptr, CREATE_NEW, attributes ? attributes : FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (made != INVALID_HANDLE_VALUE) TakeAccessList(held, made);
  return made;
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
