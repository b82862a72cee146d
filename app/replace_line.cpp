#include "app/replace_line.h"

#include "app/records.h"
#include "files/file_io.h"
#include "files/replace_file.h"

#include <new>
#include <string.h>

namespace {

// Just behind the LF that ends the line starting at `at`, or the end.
DWORD LineEnd(const BYTE* bytes, DWORD size, DWORD at) {
  const void* lineFeed = memchr(bytes + at, '\n', size - at);
  return lineFeed ? static_cast<DWORD>(static_cast<const BYTE*>(lineFeed) - bytes) + 1 : size;
}

// Where line `lineNumber` starts: just behind the (lineNumber - 1)-th LF,
// or the end when the file has fewer.
DWORD LineStart(const BYTE* bytes, DWORD size, LONG lineNumber) {
  DWORD at = 0;
  for (LONG line = 1; line < lineNumber && at < size; ++line) at = LineEnd(bytes, size, at);
  return at;
}

// The new contents in `output` (room for size + textLength + 1): the lines
// before, the text, the lines after. Returns their length.
DWORD BuildContents(const BYTE* source, DWORD size, LONG lineNumber, const char* text,
                    DWORD textLength, BYTE* output) {
  DWORD start = LineStart(source, size, lineNumber);
  DWORD rest = LineEnd(source, size, start);
  memcpy(output, source, start);
  memcpy(output + start, text, textLength);
  memcpy(output + start + textLength, source + rest, size - rest);
  DWORD length = start + textLength + (size - rest);
  output[length] = 0;
  return length;
}

}  // namespace

int ReplaceLine(const char* path, LONG lineNumber, const char* text) {
  BYTE* source = nullptr;
  DWORD size = ReadWholeFile(&source, path);
  if (size == 0) {
    AppendNotReadRecord("", path, strlen(path));
    return 0;
  }
  size_t textLength = strlen(text);
  bool fits = textLength < 0xFFFFFFFFu - size;
  BYTE* output = fits ? new (std::nothrow) BYTE[size + textLength + 1] : nullptr;
  DWORD written = 0;
  if (output) {
    DWORD length =
        BuildContents(source, size, lineNumber, text, static_cast<DWORD>(textLength), output);
    written = ReplaceWholeFile(path, output, length);
  }
  delete[] output;
  delete[] source;
  return written != 0;
}
