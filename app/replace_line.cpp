#include "app/replace_line.h"

#include "app/line_edits.h"
#include "app/records.h"
#include "files/replace_file.h"

#include <new>
#include <string.h>

namespace {

// Changes by programs that write without opening the file exclusively,
// taken before the line gives up.
const int kWriteAttempts = 4;

// The held file as its stamp says, in a new buffer with room for the edit;
// null when it is empty, too large or reads short, or memory is refused.
BYTE* ReadForEdit(HeldFile* held, const LineEdit* edit) {
  DWORD size = held->stamp.sizeHigh == 0 ? held->stamp.sizeLow : 0;
  DWORD room = size ? EditedRoom(size, edit, 1) : 0;
  BYTE* contents = room ? new (std::nothrow) BYTE[room] : nullptr;
  if (contents && ReadHeldFile(held, contents)) return contents;
  delete[] contents;
  return nullptr;
}

}  // namespace

int ReplaceLine(const char* path, LONG lineNumber, const char* text) {
  size_t textLength = strlen(text);
  LineEdit edit = {lineNumber, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(textLength)};
  HeldFile held;
  BYTE* contents = HoldFile(path, &held) ? ReadForEdit(&held, &edit) : nullptr;
  if (!contents) {
    ReleaseHeldFile(&held);
    AppendNotReadRecord("", path, strlen(path));
    return 0;
  }
  ReplaceOutcome outcome = kReplaceFailed;
  for (int attempt = 0; contents && attempt < kWriteAttempts; ++attempt) {
    DWORD length = ApplyLineEdits(contents, held.stamp.sizeLow, &edit, 1);
    outcome = length ? ReplaceHeldFile(&held, contents, length) : kReplaceFailed;
    delete[] contents;
    contents = nullptr;
    if (outcome == kChangedMeanwhile && StampOpenFile(held.file, &held.stamp))
      contents = ReadForEdit(&held, &edit);
  }
  delete[] contents;
  ReleaseHeldFile(&held);
  return outcome == kReplaced;
}
