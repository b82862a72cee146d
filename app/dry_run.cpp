/*
 * Writes a unified diff of two texts by walking them in step, so that line n of one is compared
 * with line n of the other. WriteDiff counts a run of unequal pairs, then writes it as one hunk,
 * old lines before new ones. The bytes go through Put, to the command line or to the file that
 * StartDiff made, and a failed file write is remembered in written. Nothing may be written after
 * EndDiff, since Put would take the cleared handle for the command line.
 */
#include "app/dry_run.h"
#include "patchlib/files/file_io.h"
#include "patchlib/platform/command_line.h"

#include <stdio.h>
#include <string.h>

namespace {

struct Text {
  const BYTE* bytes;
  DWORD size;
};

// A line of a text: from `start`, `length` bytes with its LF, if any.
struct Line {
  DWORD start;
  DWORD length;
};

Line LineAt(const Text& text, DWORD start) {
  // Length 0 means the text has run out, since a line before that has at least its LF. "a\nb"
  // gives lengths 2, 1 and then 0.
  if (start >= text.size) return Line{start, 0};
  const void* found = memchr(text.bytes + start, '\n', text.size - start);
  DWORD end =
      found ? static_cast<DWORD>(static_cast<const BYTE*>(found) - text.bytes) + 1 : text.size;
  return Line{start, end - start};
}

bool SameLine(const Text& a, Line x, const Text& b, Line y) {
  // The LF is compared too, so a last line "b" differs from "b\n".
  return x.length == y.length && memcmp(a.bytes + x.start, b.bytes + y.start, x.length) == 0;
}

void Put(DiffOutput* output, const void* bytes, DWORD length) {
  if (length == 0) return;
  if (output->file == INVALID_HANDLE_VALUE) {
    AnswerCommandLineBytes(bytes, length);
    return;
  }
  DWORD done = 0;
  // Once written is false the && skips later writes, so one failure or short write marks the whole
  // diff.
  output->written =
      output->written && WriteBytes(output->file, bytes, length, &done) && done == length;
}

void PutText(DiffOutput* output, const char* text) {
  Put(output, text, static_cast<DWORD>(strlen(text)));
}

// The lines `count` of `text` from `from` on, each behind `mark`.
void PutLines(DiffOutput* output, char mark, const Text& text, DWORD from, DWORD count) {
  for (DWORD i = 0; i < count; ++i) {
    Line line = LineAt(text, from);
    Put(output, &mark, 1);
    Put(output, text.bytes + line.start, line.length);
    bool ended = line.length > 0 && text.bytes[line.start + line.length - 1] == '\n';
    if (!ended) PutText(output, "\n\\ No newline at end of file\n");
    from += line.length;
  }
}

// "@@ -a,b +c,d @@": an empty side names the line before it.
void PutHunkHead(DWORD line, DWORD oldCount, DWORD newCount, DiffOutput* output) {
  char head[96];
  snprintf(
      head, sizeof head, "@@ -%lu,%lu +%lu,%lu @@\n",
      static_cast<unsigned long>(oldCount ? line : line - 1), static_cast<unsigned long>(oldCount),
      static_cast<unsigned long>(newCount ? line : line - 1), static_cast<unsigned long>(newCount));
  PutText(output, head);
}

// The name with '/' for each '\\' that is no trail byte of a double-byte
// character: what patch takes on every platform.
void PutName(DiffOutput* output, const char* name, DWORD length) {
  for (DWORD i = 0; i < length; ++i) {
    BYTE byte = static_cast<BYTE>(name[i]);
    // The second byte of a pair can equal '\\', so both bytes are copied together and the trail
    // byte is never tested by itself.
    bool pair = byte >= 0x80 && _ismbblead(byte) && i + 1 < length;
    char bytes[2] = {byte == '\\' ? '/' : name[i], pair ? name[i + 1] : '\0'};
    Put(output, bytes, pair ? 2 : 1);
    i += pair;
  }
}

void PutNames(DiffOutput* output, const char* name, DWORD nameLength) {
  PutText(output, "--- a/");
  PutName(output, name, nameLength);
  PutText(output, "\n+++ b/");
  PutName(output, name, nameLength);
  PutText(output, "\n");
}

}  // namespace

bool StartDiff(DiffOutput* output, const char* path, bool toFile) {
  *output = DiffOutput{INVALID_HANDLE_VALUE, true};
  if (AnswersCommandLineOptions() && !toFile) return true;
  DeleteFileByName(path);
  output->file = CreateNewForWrite(path);
  return output->file != INVALID_HANDLE_VALUE;
}

void WriteDiff(DiffOutput* output, const char* name, DWORD nameLength, const BYTE* old,
               DWORD oldSize, const BYTE* now, DWORD nowSize) {
  const Text a = {old, oldSize}, b = {now, nowSize};
  Line x = LineAt(a, 0), y = LineAt(b, 0);
  bool named = false;
  for (DWORD number = 1; x.length > 0 || y.length > 0;) {
    if (SameLine(a, x, b, y)) {
      x = LineAt(a, x.start + x.length);
      y = LineAt(b, y.start + y.length);
      ++number;
      continue;
    }
    // A run of differing lines: they differ up to the next pair alike.
    DWORD first = number, oldFrom = x.start, newFrom = y.start, oldCount = 0, newCount = 0;
    // Where one text has run out the lengths differ, so the rest of the other joins this hunk. Old
    // lines a, b, c against new a, X, c, d give "-2,1 +2,1" and "-3,0 +4,1".
    while ((x.length > 0 || y.length > 0) && !SameLine(a, x, b, y)) {
      if (x.length > 0) ++oldCount;
      if (y.length > 0) ++newCount;
      x = LineAt(a, x.start + x.length);
      y = LineAt(b, y.start + y.length);
      ++number;
    }
    // The names wait for the first hunk, so equal texts write nothing.
    if (!named) PutNames(output, name, nameLength);
    named = true;
    PutHunkHead(first, oldCount, newCount, output);
    PutLines(output, '-', a, oldFrom, oldCount);
    PutLines(output, '+', b, newFrom, newCount);
  }
}

void EndDiff(DiffOutput* output) {
  if (output->file != INVALID_HANDLE_VALUE) CloseFile(output->file);
  output->file = INVALID_HANDLE_VALUE;
}
