#include "app/replace_line.h"

#include "app/records.h"
#include "patchlib/platform/heap.h"

#include <new>
#include <string.h>

namespace {

// Changes by programs that write without opening the file exclusively,
// taken before a rewrite gives up.
const int kWriteAttempts = 4;
// A file this large is read into large pages: faulting in small ones costs
// more than reading the file.
const DWORD kLargeFileBytes = 8u << 20;

}  // namespace

BYTE* ReadWithRoom(HeldFile* held, DWORD room) {
  DWORD size = held->stamp.sizeLow;
  bool fits = held->stamp.sizeHigh == 0 && size != 0 && size < 0xFFFFFFFFu - room;
  BYTE* contents = fits ? new (std::nothrow) BYTE[size + room] : nullptr;
  if (contents && size >= kLargeFileBytes) PreferLargePages(contents, size + room);
  if (contents && ReadHeldFile(held, contents)) return contents;
  delete[] contents;
  return nullptr;
}

bool ReplaceWithEdits(HeldFile* held, BYTE* contents, const LineEdit* edits, DWORD count,
                      DWORD room) {
  ReplaceOutcome outcome = kReplaceFailed;
  for (int attempt = 0; contents && attempt < kWriteAttempts; ++attempt) {
    DWORD length = ApplyLineEdits(contents, held->stamp.sizeLow, edits, count);
    outcome = length ? ReplaceHeldFile(held, contents, length) : kReplaceFailed;
    delete[] contents;
    contents = nullptr;
    if (outcome == kChangedMeanwhile && StampOpenFile(held->file, &held->stamp))
      contents = ReadWithRoom(held, room);
  }
  delete[] contents;
  ReleaseHeldFile(held);
  return outcome == kReplaced;
}

int ReplaceLine(const char* path, LONG lineNumber, const char* text) {
  DWORD textLength = static_cast<DWORD>(strlen(text));
  LineEdit edit = {lineNumber, reinterpret_cast<const BYTE*>(text), textLength};
  HeldFile held;
  BYTE* contents = HoldFile(path, &held) ? ReadWithRoom(&held, textLength) : nullptr;
  if (!contents) {
    ReleaseHeldFile(&held);
    AppendNotReadRecord("", path, strlen(path));
    return 0;
  }
  return ReplaceWithEdits(&held, contents, &edit, 1, textLength);
}
