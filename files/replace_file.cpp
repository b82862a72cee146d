#include "files/replace_file.h"

#include "files/file_io.h"
#include "files/path_parts.h"
#include "platform/file_replacement.h"

#include <stdio.h>
#include <string.h>

namespace {

const int kNameAttempts = 16;
// Rewrites by other programs that ReplaceWholeFile lets pass before it
// gives up: its contents do not depend on theirs.
const int kReplaceAttempts = 4;
const DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
const char kVerbatimPrefix[] = "\\\\?\\";
const size_t kVerbatimPrefixLength = sizeof kVerbatimPrefix - 1;

// The name read once, into `path` (MAX_PATH bytes): its full path where
// reading that again gives the same, else the verbatim form of it, which no
// call reads again. False when it does not fit.
bool ReadNameOnce(const char* name, char* path) {
  char full[MAX_PATH], again[MAX_PATH];
  DWORD length = GetFullPathNameA(name, sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return false;
  DWORD reread = GetFullPathNameA(full, sizeof again, again, nullptr);
  if (reread == length && memcmp(full, again, length) == 0) {
    memcpy(path, full, length + 1);
    return true;
  }
  if (kVerbatimPrefixLength + length >= MAX_PATH) return false;
  memcpy(path, kVerbatimPrefix, kVerbatimPrefixLength);
  memcpy(path + kVerbatimPrefixLength, full, length + 1);
  return true;
}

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

// The new contents written in full beside `place`, with the old file's
// attributes; false (no new file left) when they cannot be.
bool WriteBeside(const char* place, DWORD attributes, const void* data, DWORD count,
                 char* temporary) {
  HANDLE file = CreateBeside(place, temporary);
  if (file == INVALID_HANDLE_VALUE) return false;
  if (WriteAndCloseFile(file, data, count) != count) {
    DeleteFileByName(temporary);
    return false;
  }
  // A move takes the new file's attributes along; give it the old ones.
  if (attributes & kKeptAttributes) SetFileAttributesA(temporary, attributes & kKeptAttributes);
  return true;
}

ReplaceOutcome Fail(HeldFile* held) {
  ReleaseHeldFile(held);
  return kReplaceFailed;
}

}  // namespace

bool HoldFile(const char* path, HeldFile* held) {
  held->file = INVALID_HANDLE_VALUE;
  if (!ReadNameOnce(path, held->path)) return false;
  held->file = OpenForRead(held->path);
  if (held->file == INVALID_HANDLE_VALUE) return false;
  if (StampOpenFile(held->file, &held->stamp)) return true;
  ReleaseHeldFile(held);
  return false;
}

bool ReadHeldFile(HeldFile* held, void* buffer) {
  DWORD done = 0;
  if (SeekFile(held->file, 0, FILE_BEGIN) != 0) return false;
  ReadBytes(held->file, buffer, held->stamp.sizeLow, &done);
  return done == held->stamp.sizeLow;
}

void ReleaseHeldFile(HeldFile* held) {
  if (held->file != INVALID_HANDLE_VALUE) CloseFile(held->file);
  held->file = INVALID_HANDLE_VALUE;
}

ReplaceOutcome ReplaceHeldFile(HeldFile* held, const void* data, DWORD count) {
  // Refused here too: Wine's replacing move overwrites a read-only file.
  DWORD attributes = GetFileAttributesA(held->path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return Fail(held);
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return Fail(held);
  char place[MAX_PATH], temporary[MAX_PATH];
  if (!FindReplacedFile(held->path, place)) return Fail(held);
  if (!WriteBeside(place, attributes, data, count, temporary)) return Fail(held);
  FileStamp now;
  bool stamped = StampOpenFile(held->file, &now);
  if (!stamped || !IsUnchanged(&held->stamp, &now)) {
    DeleteFileByName(temporary);
    if (!stamped) return Fail(held);
    return kChangedMeanwhile;
  }
  HANDLE file = held->file;
  held->file = INVALID_HANDLE_VALUE;
  return PutReplacementInPlace(temporary, place, file) ? kReplaced : kReplaceFailed;
}

DWORD ReplaceWholeFile(const char* path, const void* data, DWORD count) {
  HeldFile held;
  if (count == 0 || !HoldFile(path, &held)) return 0;
  for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
    ReplaceOutcome outcome = ReplaceHeldFile(&held, data, count);
    if (outcome != kChangedMeanwhile) return outcome == kReplaced ? count : 0;
    if (!StampOpenFile(held.file, &held.stamp)) break;
  }
  ReleaseHeldFile(&held);
  return 0;
}
