#include "patchlib/files/replace_file.h"

#include "patchlib/files/file_io.h"
#include "patchlib/files/path_parts.h"
#include "patchlib/platform/block_clone.h"
#include "patchlib/platform/file_replacement.h"

#include <stdio.h>
#include <string.h>

namespace {

const int kNameAttempts = 16;
// Rewrites by other programs that ReplaceWholeFile lets pass before it
// gives up: its contents do not depend on theirs.
const int kReplaceAttempts = 4;
const DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
const char kVerbatimPrefix[] = "\\\\?\\";
const char kVerbatimShare[] = "\\\\?\\UNC";  // "\\server\share" becomes "\\?\UNC\server\share"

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
  bool share = full[0] == '\\' && full[1] == '\\';
  const char* prefix = share ? kVerbatimShare : kVerbatimPrefix;
  const char* rest = share ? full + 1 : full;
  size_t prefixLength = strlen(prefix), restLength = strlen(rest);
  if (prefixLength + restLength >= MAX_PATH) return false;
  memcpy(path, prefix, prefixLength);
  memcpy(path + prefixLength, rest, restLength + 1);
  return true;
}

// A new file in `place`'s directory, its name in `temporary` (260 bytes),
// to replace the file held as `held`.
// Names are tried until one is free; a file of that name is never touched.
// The numbers run on through the process, so that the new files of a batch
// waiting in one folder do not make each other try again.
HANDLE CreateBeside(const char* place, char* temporary, HANDLE held) {
  static unsigned nextNumber = 0;
  char drive[_MAX_DRIVE], directory[_MAX_DIR];
  if (!SplitPath(place, drive, directory, nullptr, nullptr)) return INVALID_HANDLE_VALUE;
  unsigned long process = static_cast<unsigned long>(GetCurrentProcessId());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    char name[32];
    snprintf(name, sizeof name, "~pr%lx-%u", process, nextNumber++);
    if (!MakePath(temporary, drive, directory, name, ".tmp")) return INVALID_HANDLE_VALUE;
    HANDLE file = CreateReplacementFile(temporary, held);
    if (file != INVALID_HANDLE_VALUE) return file;
  }
  return INVALID_HANDLE_VALUE;
}

// Contents given whole.
struct WholeContents {
  const void* data;
  DWORD count;
};

bool WriteWhole(void* context, HeldFile*, HANDLE file) {
  const WholeContents* whole = static_cast<const WholeContents*>(context);
  DWORD done = 0;
  return WriteBytes(file, whole->data, whole->count, &done) && done == whole->count;
}

// The new contents written in full beside the held file, with its
// attributes, as `prepared`; false (no new file left) when they cannot be.
bool Prepare(HeldFile* held, const ContentWriter* writer, PreparedReplacement* prepared) {
  // Refused here too: Wine's replacing move overwrites a read-only file.
  DWORD attributes = GetFileAttributesA(held->path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (!FindReplacedFile(held->path, prepared->place)) return false;
  HANDLE file = CreateBeside(prepared->place, prepared->temporary, held->file);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = writer->write(writer->context, held, file);
  // A close can report what the writes could not yet.
  bool closed = CloseFile(file);
  if (!written || !closed) {
    DeleteFileByName(prepared->temporary);
    return false;
  }
  // A move takes the new file's attributes along; give it the old ones.
  if (attributes & kKeptAttributes)
    SetFileAttributesA(prepared->temporary, attributes & kKeptAttributes);
  return true;
}

// The flushed new file in the held file's place, once a last stamp shows
// that no program without a lock changed it since it was read.
ReplaceOutcome PutPrepared(HeldFile* held, const PreparedReplacement* prepared) {
  FileStamp now;
  bool stamped = StampOpenFile(held->file, &now);
  if (!stamped || !IsUnchanged(&held->stamp, &now)) {
    DeleteFileByName(prepared->temporary);
    if (!stamped) ReleaseHeldFile(held);
    return stamped ? kChangedMeanwhile : kReplaceFailed;
  }
  HANDLE file = held->file;
  held->file = INVALID_HANDLE_VALUE;
  return PutReplacementInPlace(prepared->temporary, prepared->place, file) ? kReplaced
                                                                           : kReplaceFailed;
}

// The name read once and that file opened with `open`, held and stamped.
HoldOutcome HoldWith(HANDLE (*open)(const char*), const char* path, HeldFile* held) {
  held->file = INVALID_HANDLE_VALUE;
  if (!ReadNameOnce(path, held->path)) return kHoldFailed;
  held->file = open(held->path);
  if (held->file == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_SHARING_VIOLATION ? kHoldBusy : kHoldFailed;
  if (StampOpenFile(held->file, &held->stamp)) return kHoldTaken;
  ReleaseHeldFile(held);
  return kHoldFailed;
}

// Until a span has been shared, one waits no longer than this: a file
// system that refuses then costs no more than this much read again.
const DWORD kUntriedSpan = 1u << 20;

bool WriteAll(HANDLE file, const void* bytes, DWORD length) {
  DWORD done = 0;
  return WriteBytes(file, bytes, length, &done) && done == length;
}

bool CopySpan(NewContents* contents, ULONGLONG offset, ULONGLONG length) {
  return CopyHeldSpan(contents->held, offset, contents->file, length, contents->copyBuffer,
                      contents->copyBytes);
}

// The waiting span in place: its whole blocks shared where the file system
// lets them be, everything else copied.
bool PutSpan(NewContents* contents) {
  ULONGLONG offset = contents->spanOffset, length = contents->spanLength;
  ULONGLONG at = contents->length - length;
  contents->spanLength = 0;
  if (length == 0) return true;
  DWORD block = contents->blockSize;
  if (block == 0) return CopySpan(contents, offset, length);
  ULONGLONG head = (block - offset % block) % block;
  if (head > length) head = length;
  ULONGLONG rest = length - head;
  bool toEnd = offset + length == StampedSize(&contents->held->stamp);
  ULONGLONG whole = toEnd ? rest : rest - rest % block;
  if (!CopySpan(contents, offset, head)) return false;
  offset += head;
  at += head;
  if (whole && CloneFileRange(contents->held->file, offset, contents->file, at, whole)) {
    contents->shared = true;
    offset += whole;
    at += whole;
    rest -= whole;
    if (!SeekFileTo(contents->file, at)) return false;
  } else if (whole) {
    contents->blockSize = 0;  // refused: copied from here on
  }
  return CopySpan(contents, offset, rest);
}

}  // namespace

NewContents StartNewContents(HeldFile* held, HANDLE file, BYTE* copyBuffer, DWORD copyBytes) {
  return NewContents{held, file, 0, CloneBlockSize(held->file, file), false, 0, 0, copyBuffer,
                     copyBytes};
}

bool AddNewBytes(NewContents* contents, const void* bytes, DWORD length) {
  if (!PutSpan(contents)) return false;
  contents->length += length;
  return WriteAll(contents->file, bytes, length);
}

bool AddHeldBytes(NewContents* contents, ULONGLONG offset, const BYTE* bytes, ULONGLONG length) {
  if (length == 0) return true;
  DWORD block = contents->blockSize;
  bool joins = contents->spanLength && offset == contents->spanOffset + contents->spanLength;
  bool aligned = block && offset % block == contents->length % block;
  if (!joins && !PutSpan(contents)) return false;
  contents->length += length;
  if (joins || aligned) {
    if (!joins) contents->spanOffset = offset;
    contents->spanLength += length;
    return contents->shared || contents->spanLength < kUntriedSpan || PutSpan(contents);
  }
  if (bytes) return WriteAll(contents->file, bytes, static_cast<DWORD>(length));
  return CopySpan(contents, offset, length);
}

bool FinishNewContents(NewContents* contents) { return PutSpan(contents); }

bool HoldFile(const char* path, HeldFile* held) {
  return HoldWith(OpenForRead, path, held) == kHoldTaken;
}

HoldOutcome HoldFileAtOnce(const char* path, HeldFile* held) {
  return HoldWith(OpenForReadAtOnce, path, held);
}

bool ReadHeldFile(HeldFile* held, void* buffer) {
  return ReadHeldRange(held, 0, buffer, held->stamp.sizeLow) == held->stamp.sizeLow;
}

bool CopyHeldSpan(HeldFile* held, ULONGLONG offset, HANDLE file, ULONGLONG length, BYTE* buffer,
                  DWORD bufferBytes) {
  for (ULONGLONG done = 0; done < length;) {
    DWORD wanted = length - done < bufferBytes ? static_cast<DWORD>(length - done) : bufferBytes;
    DWORD put = 0;
    DWORD got = ReadHeldRange(held, offset + done, buffer, wanted);
    if (got == 0 || !WriteBytes(file, buffer, got, &put) || put != got) return false;
    done += got;
  }
  return true;
}

DWORD ReadHeldRange(HeldFile* held, ULONGLONG start, void* buffer, DWORD count) {
  DWORD done = 0;
  return ReadBytesAt(held->file, start, buffer, count, &done) ? done : 0;
}

void ReleaseHeldFile(HeldFile* held) {
  if (held->file != INVALID_HANDLE_VALUE) CloseFile(held->file);
  held->file = INVALID_HANDLE_VALUE;
}

ReplaceOutcome ReplaceHeldFile(HeldFile* held, const void* data, DWORD count) {
  WholeContents whole = {data, count};
  ContentWriter writer = {WriteWhole, &whole};
  return ReplaceHeldFileWith(held, &writer);
}

ReplaceOutcome ReplaceHeldFileWith(HeldFile* held, const ContentWriter* writer) {
  PreparedReplacement prepared;
  if (!Prepare(held, writer, &prepared)) {
    ReleaseHeldFile(held);
    return kReplaceFailed;
  }
  const char* temporary = prepared.temporary;
  if (!FlushReplacementFiles(&temporary, 1)) {
    DeleteFileByName(temporary);
    ReleaseHeldFile(held);
    return kReplaceFailed;
  }
  ReplaceOutcome outcome = PutPrepared(held, &prepared);
  const char* place = prepared.place;
  // A folder that cannot be flushed leaves the move as it is: the file
  // holds the new contents, only a power loss could take them back.
  if (outcome == kReplaced) FlushPlacedFolders(&place, 1);
  return outcome;
}

bool AddToBatch(ReplacementBatch* batch, HeldFile* held, const void* data, DWORD count) {
  WholeContents whole = {data, count};
  ContentWriter writer = {WriteWhole, &whole};
  return AddWrittenToBatch(batch, held, &writer);
}

bool AddWrittenToBatch(ReplacementBatch* batch, HeldFile* held, const ContentWriter* writer) {
  DWORD slot = batch->count;
  if (!Prepare(held, writer, &batch->prepared[slot])) {
    ReleaseHeldFile(held);
    return false;
  }
  batch->held[slot] = *held;
  held->file = INVALID_HANDLE_VALUE;
  ++batch->count;
  return true;
}

void PutBatchInPlace(ReplacementBatch* batch) {
  const char* temporaries[kBatchedReplacements];
  const char* places[kBatchedReplacements];
  for (DWORD i = 0; i < batch->count; ++i) temporaries[i] = batch->prepared[i].temporary;
  if (!FlushReplacementFiles(temporaries, batch->count)) {
    DropBatch(batch);
    return;
  }
  DWORD placed = 0;
  for (DWORD i = 0; i < batch->count; ++i) {
    batch->outcome[i] = PutPrepared(&batch->held[i], &batch->prepared[i]);
    if (batch->outcome[i] == kReplaced) places[placed++] = batch->prepared[i].place;
  }
  if (placed) FlushPlacedFolders(places, placed);
}

void DropBatch(ReplacementBatch* batch) {
  for (DWORD i = 0; i < batch->count; ++i) {
    DeleteFileByName(batch->prepared[i].temporary);
    ReleaseHeldFile(&batch->held[i]);
    batch->outcome[i] = kReplaceFailed;
  }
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
