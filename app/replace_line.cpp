#include "app/replace_line.h"

#include "app/records.h"

#include <new>
#include <string.h>

namespace {

// Changes by programs that write without opening the file exclusively,
// taken before a rewrite gives up.
const int kWriteAttempts = 4;
// What a file that stays in the file is read in to find its lines.
const DWORD kWindowBytes = 1u << 20;

// A held file read a window at a time into `buffer`.
struct FileWindows {
  HeldFile* held;
  BYTE* buffer;  // kWindowBytes
};

bool ReadFileWindow(void* context, DWORD start, SourceWindow* window) {
  FileWindows* windows = static_cast<FileWindows*>(context);
  DWORD left = windows->held->stamp.sizeLow - start;
  DWORD got = ReadHeldRange(windows->held, start, windows->buffer,
                            left < kWindowBytes ? left : kWindowBytes);
  *window = SourceWindow{windows->buffer, start, got};
  return got != 0;
}

// The edited contents as pieces: the buffer edited in place as one, or the
// file's kept spans and the texts.
struct EditedContents {
  ContentPiece whole;
  ContentPiece* laidOut;  // 2 * count + 1 of them, or null
  const ContentPiece* pieces;
  DWORD count;
};

bool LayOutOnFile(HeldFile* held, const LineEdit* edits, DWORD count, EditedContents* edited) {
  FileWindows windows = {held, new (std::nothrow) BYTE[kWindowBytes]};
  edited->laidOut = windows.buffer ? new (std::nothrow) ContentPiece[2 * count + 1] : nullptr;
  EditSource source = {ReadFileWindow, &windows, held->stamp.sizeLow};
  DWORD length = 0;
  edited->count = edited->laidOut ? LayOutLineEdits(&source, edits, count, edited->laidOut, &length)
                                  : 0;
  edited->pieces = edited->laidOut;
  delete[] windows.buffer;
  return edited->count != 0;
}

// The edits made: false when memory was refused or the file could not be
// read (the contents then released).
bool Edit(HeldFile* held, HeldContents* contents, const LineEdit* edits, DWORD count,
          EditedContents* edited) {
  *edited = EditedContents{{contents->buffer, 0, 0}, nullptr, &edited->whole, 1};
  if (!contents->buffer) return LayOutOnFile(held, edits, count, edited);
  edited->whole.length = ApplyLineEdits(contents->buffer, held->stamp.sizeLow, edits, count);
  return edited->whole.length != 0;
}

void ReleaseEdited(EditedContents* edited, HeldContents* contents) {
  delete[] edited->laidOut;
  edited->laidOut = nullptr;
  ReleaseContents(contents);
}

}  // namespace

bool ReadWithRoom(HeldFile* held, DWORD room, HeldContents* contents) {
  DWORD size = held->stamp.sizeLow;
  contents->buffer = nullptr;
  bool fits = held->stamp.sizeHigh == 0 && size != 0 && size < 0xFFFFFFFFu - room;
  if (!fits) return false;
  if (size >= kLeftInFileBytes) return true;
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
  EditedContents edited;
  bool added = Edit(held, contents, edits, count, &edited) &&
               AddPiecesToBatch(batch, held, edited.pieces, edited.count);
  ReleaseEdited(&edited, contents);
  if (!added) ReleaseHeldFile(held);
  return added;
}

bool ReplaceWithEdits(HeldFile* held, HeldContents* contents, const LineEdit* edits, DWORD count,
                      DWORD room) {
  ReplaceOutcome outcome = kReplaceFailed;
  bool read = true;
  for (int attempt = 0; read && attempt < kWriteAttempts; ++attempt) {
    EditedContents edited;
    bool made = Edit(held, contents, edits, count, &edited);
    outcome = made ? ReplaceHeldFileWithPieces(held, edited.pieces, edited.count) : kReplaceFailed;
    ReleaseEdited(&edited, contents);
    read = outcome == kChangedMeanwhile && StampOpenFile(held->file, &held->stamp) &&
           ReadWithRoom(held, room, contents);
  }
  ReleaseHeldFile(held);
  return outcome == kReplaced;
}

int ReplaceLine(const char* path, LONG lineNumber, const char* text) {
  DWORD textLength = static_cast<DWORD>(strlen(text));
  LineEdit edit = {lineNumber, reinterpret_cast<const BYTE*>(text), textLength};
  HeldFile held;
  HeldContents contents;
  if (!HoldFile(path, &held) || !ReadWithRoom(&held, textLength, &contents)) {
    ReleaseHeldFile(&held);
    AppendNotReadRecord("", path, strlen(path));
    return 0;
  }
  return ReplaceWithEdits(&held, &contents, &edit, 1, textLength);
}
