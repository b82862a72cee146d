#include "app/replace_line.h"

#include "app/records.h"
#include "patchlib/files/file_io.h"

#include <memory>
#include <new>
#include <string.h>

namespace {

// The logs ReplaceLine records in, whose signature leaves no room for them:
// set by its caller while they live; null, nothing is recorded.
RunLogs* replaceLineLogs = nullptr;

// Changes by programs that write without opening the file exclusively,
// taken before a rewrite gives up.
const int kWriteAttempts = 4;
// A held file read a slice at a time into `buffer`: a quarter of the
// size from which files stay in the file (1 MiB for the tool).
struct FileSlices {
  HeldFile* held;
  BYTE* buffer;
  DWORD size;
};

DWORD SliceBytes(DWORD leftInFile) { return leftInFile / 4 ? leftInFile / 4 : 1; }

bool ReadFileSlice(void* context, ULONGLONG start, SourceSlice* slice) {
  FileSlices* slices = static_cast<FileSlices*>(context);
  ULONGLONG left = StampedSize(&slices->held->stamp) - start;
  DWORD got = ReadHeldRange(slices->held, start, slices->buffer,
                            left < slices->size ? static_cast<DWORD>(left) : slices->size);
  *slice = SourceSlice{slices->buffer, start, got, start};
  return got != 0;
}

bool TakeIntoFile(void* context, const BYTE* bytes, ULONGLONG origin, DWORD length) {
  NewContents* contents = static_cast<NewContents*>(context);
  if (origin == kNoOrigin) return AddNewBytes(contents, bytes, length);
  return AddHeldBytes(contents, origin, bytes, length);
}

bool WritePieces(NewContents* contents, const ContentPiece* pieces, DWORD count) {
  bool written = true;
  for (DWORD i = 0; written && i < count; ++i) {
    const ContentPiece& piece = pieces[i];
    if (piece.bytes)
      written = AddNewBytes(contents, piece.bytes, piece.length);
    else
      written = AddHeldBytes(contents, piece.offset, nullptr, piece.length);
  }
  return written && FinishNewContents(contents);
}

// The edits on a held file that stays in its file: what the walk over it
// settles goes to the new file at once, the rest after it; its unchanged
// blocks are shared with the new file where the file system can.
bool WriteFromFile(HeldFile* held, HANDLE file, const LineEdit* edits, DWORD count,
                   DWORD sliceBytes) {
  FileSlices slices = {held, new (std::nothrow) BYTE[sliceBytes], sliceBytes};
  ContentPiece* pieces = slices.buffer ? new (std::nothrow) ContentPiece[2 * count + 1] : nullptr;
  std::unique_ptr<BYTE[]> copy(new (std::nothrow) BYTE[kCopyBufferBytes]);
  EditSource source = {ReadFileSlice, &slices, StampedSize(&held->stamp)};
  NewContents contents = StartNewContents(held, file, copy.get(), kCopyBufferBytes);
  EditSink sink = {TakeIntoFile, &contents};
  DWORD pieceCount = 0;
  ULONGLONG length = 0;
  bool written = pieces && copy &&
                 LayOutLineEdits(&source, &sink, edits, count, pieces, &pieceCount, &length) &&
                 WritePieces(&contents, pieces, pieceCount);
  delete[] pieces;
  delete[] slices.buffer;
  return written;
}

// The edits to make on a held file's contents, and the contents.
struct EditsOnContents {
  const HeldContents* contents;
  const LineEdit* edits;
  DWORD count;
};

bool WriteEdited(void* context, HeldFile* held, HANDLE file) {
  const EditsOnContents* work = static_cast<const EditsOnContents*>(context);
  BYTE* buffer = work->contents->buffer;
  if (!buffer)
    return WriteFromFile(held, file, work->edits, work->count,
                         SliceBytes(work->contents->leftInFile));
  DWORD length = ApplyLineEdits(buffer, held->stamp.sizeLow, work->edits, work->count);
  DWORD done = 0;
  return length && WriteBytes(file, buffer, length, &done) && done == length;
}

}  // namespace

bool IsEditableSize(const FileStamp* stamp, DWORD room, DWORD leftInFile) {
  ULONGLONG size = StampedSize(stamp);
  return size != 0 && (size >= leftInFile || size < 0xFFFFFFFFu - room);
}

bool ReadWithRoom(HeldFile* held, DWORD room, DWORD leftInFile, HeldContents* contents) {
  *contents = HeldContents{nullptr, leftInFile};
  if (!IsEditableSize(&held->stamp, room, leftInFile)) return false;
  if (StampedSize(&held->stamp) >= leftInFile) return true;
  DWORD size = held->stamp.sizeLow;
  contents->buffer = new (std::nothrow) BYTE[size + room];
  if (contents->buffer && ReadHeldFile(held, contents->buffer)) return true;
  ReleaseContents(contents);
  return false;
}

void ReleaseContents(HeldContents* contents) {
  delete[] contents->buffer;
  contents->buffer = nullptr;
}

bool AddEditsToBatch(ReplacementBatch* batch, HeldFile* held, HeldContents* contents,
                     const LineEdit* edits, DWORD count) {
  EditsOnContents work = {contents, edits, count};
  ContentWriter writer = {WriteEdited, &work};
  bool added = AddWrittenToBatch(batch, held, &writer);
  ReleaseContents(contents);
  if (!added) ReleaseHeldFile(held);
  return added;
}

bool ReplaceWithEdits(HeldFile* held, HeldContents* contents, const LineEdit* edits, DWORD count,
                      DWORD room) {
  ReplaceOutcome outcome = kReplaceFailed;
  bool read = true;
  for (int attempt = 0; read && attempt < kWriteAttempts; ++attempt) {
    EditsOnContents work = {contents, edits, count};
    ContentWriter writer = {WriteEdited, &work};
    outcome = ReplaceHeldFileWith(held, &writer);
    ReleaseContents(contents);
    read = outcome == kChangedMeanwhile && StampOpenFile(held->file, &held->stamp) &&
           ReadWithRoom(held, room, contents->leftInFile, contents);
  }
  ReleaseHeldFile(held);
  return outcome == kReplaced;
}

void SetReplaceLineLogs(RunLogs* logs) { replaceLineLogs = logs; }

int ReplaceLine(const char* path, LONG lineNumber, const char* text, bool exact) {
  return ReplaceLineLoggedTo(replaceLineLogs, path, lineNumber, text, exact);
}

int ReplaceLineLoggedTo(RunLogs* logs, const char* path, LONG lineNumber, const char* text,
                        bool exact) {
  DWORD textLength = static_cast<DWORD>(strlen(text));
  LineEdit edit = EditOfText(lineNumber, reinterpret_cast<const BYTE*>(text), textLength, exact);
  HeldFile held;
  HeldContents contents;
  if (!HoldFile(path, &held) || !ReadWithRoom(&held, textLength, kLeftInFileBytes, &contents)) {
    ReleaseHeldFile(&held);
    if (logs) AppendNotReadRecord(logs, "", path, strlen(path));
    return 0;
  }
  return ReplaceWithEdits(&held, &contents, &edit, 1, textLength);
}
