#include "patchlib/files/replace_contents.h"

#include "patchlib/files/file_io.h"
#include "patchlib/files/path_parts.h"
#include "patchlib/platform/block_clone.h"
#include "patchlib/platform/command_line.h"
#include "patchlib/platform/one_step_replace.h"

#include <stdio.h>
#include <string.h>

namespace {

// A name of 50 random bits is taken by chance only: these many tries leave
// planted names no way to stop a run.
const int kNameAttempts = 64;
// "~pr" and 10 digits of base 32, one letter case (names that differ only
// in case are one name on Windows): no longer than the names of pid and
// count these replace, so that a target whose path had room for its new
// file still has.
const DWORD kNameDigits = 10;
const char kNameDigitSet[] = "0123456789abcdefghijklmnopqrstuv";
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
  // A name that reads as itself reads so again.
  bool same = strcmp(full, name) == 0;
  DWORD reread = same ? length : GetFullPathNameA(full, sizeof again, again, nullptr);
  if (same || (reread == length && memcmp(full, again, length) == 0)) {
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
// to replace the file held as `held`. Names are drawn at random, so that
// no one can plant them beforehand; a name that fails (taken, or a file
// that cannot be locked) is never touched, and another is tried. When
// every name tried is taken, the run says so.
HANDLE CreateBeside(const char* place, char* temporary, HANDLE held, DWORD attributes) {
  char drive[_MAX_DRIVE], directory[_MAX_DIR];
  if (!SplitPath(place, drive, directory, nullptr, nullptr)) return INVALID_HANDLE_VALUE;
  bool taken = true;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    BYTE random[kNameDigits];
    if (!FillRandomBytes(random, sizeof random)) return INVALID_HANDLE_VALUE;
    char name[4 + kNameDigits] = "~pr";
    for (DWORD i = 0; i < kNameDigits; ++i) name[3 + i] = kNameDigitSet[random[i] % 32];
    name[3 + kNameDigits] = '\0';
    if (!MakePath(temporary, drive, directory, name, nullptr)) return INVALID_HANDLE_VALUE;
    HANDLE file = CreateReplacementFile(temporary, held, attributes);
    if (file != INVALID_HANDLE_VALUE) return file;
    DWORD error = GetLastError();
    taken = taken && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
  }
  if (!taken) return INVALID_HANDLE_VALUE;
  char line[MAX_PATH + 128];
  snprintf(line, sizeof line, "patchrun: no new file could be made beside %s: %s", place,
           "every name tried is taken");
  TellCommandLine(line);
  return INVALID_HANDLE_VALUE;
}

// The file replacing the held one changes, while its name still reaches
// it, into held->place; `now`, the file's stamp as it stands.
bool FindPlace(HeldFile* held, FileStamp* now) {
  BY_HANDLE_FILE_INFORMATION information;
  InformationOfStamp(&held->stamp, &information);
  FILETIME changed;
  if (!FindReplacedFile(held->path, held->file, &information, &changed, held->place)) return false;
  *now = StampOfInformation(&information, &changed);
  return true;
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

void Discard(PreparedReplacement* prepared) {
  DiscardReplacementFile(prepared->file, prepared->temporary);
  prepared->file = INVALID_HANDLE_VALUE;
}

// The new contents written in full beside the held file, with its
// attributes, as `prepared`; false (no new file left) when they cannot be.
bool Prepare(HeldFile* held, const ContentWriter* writer, PreparedReplacement* prepared) {
  // Refused here too: Wine's replacing move overwrites a read-only file.
  DWORD attributes = held->stamp.attributes;
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return false;
  // The stamp stays that of the read: a change since must show at the move.
  FileStamp now;
  if (!held->place[0] && !FindPlace(held, &now)) return false;
  memcpy(prepared->place, held->place, sizeof prepared->place);
  // A move takes the new file's attributes along: it is made with the old ones.
  prepared->file =
      CreateBeside(prepared->place, prepared->temporary, held->file, attributes & kKeptAttributes);
  if (prepared->file == INVALID_HANDLE_VALUE) return false;
  if (writer->write(writer->context, held, prepared->file)) return true;
  Discard(prepared);
  return false;
}

// The flushed new file in the held file's place, once a last stamp shows
// that no program without a lock changed it since it was read.
ReplaceOutcome PutPrepared(HeldFile* held, PreparedReplacement* prepared) {
  FileStamp now = held->stamp;
  bool stamped = RestampOpenFile(held->file, &now);
  if (!stamped || !IsUnchanged(&held->stamp, &now)) {
    Discard(prepared);
    if (!stamped) ReleaseHeldFile(held);
    return stamped ? kChangedMeanwhile : kReplaceFailed;
  }
  HANDLE file = held->file;
  held->file = INVALID_HANDLE_VALUE;
  BOOL put = PutReplacementInPlace(prepared->file, prepared->temporary, prepared->place, file);
  prepared->file = INVALID_HANDLE_VALUE;
  return put ? kReplaced : kReplaceFailed;
}

// The name read once and that file opened with `open`, held and stamped.
HoldOutcome HoldWith(HANDLE (*open)(const char*), const char* path, HeldFile* held) {
  held->file = INVALID_HANDLE_VALUE;
  held->place[0] = '\0';
  if (!ReadNameOnce(path, held->path)) return kHoldFailed;
  held->file = open(held->path);
  if (held->file == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_SHARING_VIOLATION ? kHoldBusy : kHoldFailed;
  if (StampAsOpened(held->file, &held->stamp)) return kHoldTaken;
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

bool TakeUpHeldFile(HANDLE file, const FileStamp* stamp, const char* path, HeldFile* held) {
  held->file = file;
  held->stamp = *stamp;
  held->place[0] = '\0';
  if (ReadNameOnce(path, held->path) && FindPlace(held, &held->stamp)) return true;
  ReleaseHeldFile(held);
  return false;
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
  if (!FlushReplacementFiles(&prepared.file, 1)) {
    Discard(&prepared);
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
  batch->bytes += StampedSize(&held->stamp);
  return true;
}

bool BatchFull(const ReplacementBatch* batch) {
  return batch->count == kBatchedReplacements || batch->bytes >= kBatchedBytes;
}

void PutBatchInPlace(ReplacementBatch* batch) {
  HANDLE files[kBatchedReplacements];
  const char* places[kBatchedReplacements];
  for (DWORD i = 0; i < batch->count; ++i) files[i] = batch->prepared[i].file;
  if (!FlushReplacementFiles(files, batch->count)) {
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
    Discard(&batch->prepared[i]);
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
    if (!RestampOpenFile(held.file, &held.stamp)) break;
  }
  ReleaseHeldFile(&held);
  return 0;
}
