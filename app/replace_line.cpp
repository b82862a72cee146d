#include "app/replace_line.h"

#include "app/line_edits.h"
#include "app/records.h"
#include "files/file_io.h"
#include "files/replace_file.h"

#include <new>
#include <string.h>

int ReplaceLine(const char* path, LONG lineNumber, const char* text) {
  BYTE* source = nullptr;
  DWORD size = ReadWholeFile(&source, path);
  if (size == 0) {
    AppendNotReadRecord("", path, strlen(path));
    return 0;
  }
  size_t textLength = strlen(text);
  LineEdit edit = {lineNumber, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(textLength)};
  DWORD room = textLength < 0xFFFFFFFFu ? EditedRoom(size, &edit, 1) : 0;
  BYTE* output = room ? new (std::nothrow) BYTE[room] : nullptr;
  if (output) memcpy(output, source, size);
  DWORD length = output ? ApplyLineEdits(output, size, &edit, 1) : 0;
  DWORD written = length ? ReplaceWholeFile(path, output, length) : 0;
  delete[] output;
  delete[] source;
  return written != 0;
}
