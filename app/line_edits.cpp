#include "app/line_edits.h"

#include <algorithm>
#include <new>
#include <string.h>

namespace {

// The source has every line an edit names.
const DWORD kEveryLine = 0xFFFFFFFFu;

// An edit as placed in the final contents.
struct PlacedEdit {
  DWORD line;   // the line it sets: one of the source's, or one added behind them
  DWORD order;  // its index among the edits
  DWORD start;  // where the source's line `line` starts, when the source has it
  bool joined;  // its text goes behind the source's unterminated last line
  bool wins;    // no later edit sets its line
  // The source bytes kept before its text, and where they go.
  DWORD keptFrom, kept, to;
};

bool ByLine(const PlacedEdit& a, const PlacedEdit& b) {
  return a.line != b.line ? a.line < b.line : a.order < b.order;
}

bool ByOrder(const PlacedEdit& a, const PlacedEdit& b) { return a.order < b.order; }

// Just behind the LF that ends the line starting at `at`, or the end.
DWORD LineEnd(const BYTE* bytes, DWORD size, DWORD at) {
  const void* lineFeed = memchr(bytes + at, '\n', size - at);
  return lineFeed ? static_cast<DWORD>(static_cast<const BYTE*>(lineFeed) - bytes) + 1 : size;
}

const DWORD kBlock = 256;

// The LFs in the block at `bytes`, counted in a way the compiler vectorises.
DWORD LineFeedsInBlock(const BYTE* bytes) {
  DWORD found = 0;
  for (DWORD i = 0; i < kBlock; ++i) found += bytes[i] == '\n';
  return found;
}

// From the line `*line` starting at `*at` on to line `wanted`, or to the
// end: whole blocks of lines are passed over by counting their LFs.
void SkipLines(const BYTE* bytes, DWORD size, DWORD* at, DWORD* line, DWORD wanted) {
  while (*line < wanted && size - *at > kBlock) {
    DWORD found = LineFeedsInBlock(bytes + *at);
    if (found >= wanted - *line) break;
    *at += kBlock;
    *line += found;
  }
  while (*line < wanted && *at < size) {
    *at = LineEnd(bytes, size, *at);
    ++*line;
  }
}

// Where each edited line starts, in one walk over the source, for edits
// sorted by line. Returns the number of lines the source has, or kEveryLine
// once it has the last edited one.
DWORD LocateLines(const BYTE* source, DWORD size, PlacedEdit* placed, DWORD count) {
  DWORD at = 0, line = 1;
  for (DWORD i = 0; i < count; ++i) {
    SkipLines(source, size, &at, &line, placed[i].line);
    if (at >= size) return line - 1;  // line `line` would start at the end
    placed[i].start = at;
  }
  return kEveryLine;
}

// Decides, edits in order, the line each one sets: a number beyond the
// current last line adds a line behind it, or, while the source's last line
// is unterminated, joins that line.
void PlaceInOrder(const BYTE* source, DWORD size, DWORD lines, PlacedEdit* placed,
                  DWORD count) {
  DWORD current = lines;
  bool endsInLineFeed = source[size - 1] == '\n';
  for (DWORD i = 0; i < count; ++i) {
    PlacedEdit* edit = &placed[i];
    if (edit->line <= current) {
      if (edit->line == lines) endsInLineFeed = true;
      continue;
    }
    if (!endsInLineFeed) {
      edit->line = lines;
      edit->joined = true;
      endsInLineFeed = true;
      continue;
    }
    edit->line = ++current;
  }
}

// Lays the final contents out, edits sorted by line: the source bytes kept
// before each winning edit's text, and where they go. The rest of the
// source goes to `tail`. Returns the final length.
DWORD LayOut(const BYTE* source, DWORD size, DWORD lines, const LineEdit* edits,
             PlacedEdit* placed, DWORD count, PlacedEdit* tail) {
  DWORD at = 0, length = 0;
  for (DWORD i = 0; i < count; ++i) {
    PlacedEdit* edit = &placed[i];
    edit->wins = i + 1 == count || placed[i + 1].line != edit->line;
    if (!edit->wins) continue;
    DWORD upTo = edit->line <= lines && !edit->joined ? edit->start : size;
    edit->keptFrom = at;
    edit->kept = upTo - at;
    edit->to = length;
    length += edit->kept + edits[edit->order].length;
    at = upTo < size ? LineEnd(source, size, upTo) : size;
  }
  tail->keptFrom = at;
  tail->kept = size - at;
  tail->to = length;
  return length + tail->kept;
}

void MoveKept(BYTE* buffer, const PlacedEdit* piece, bool leftward) {
  bool moves = leftward ? piece->to < piece->keptFrom : piece->to > piece->keptFrom;
  if (moves) memmove(buffer + piece->to, buffer + piece->keptFrom, piece->kept);
}

// Kept bytes that move towards the front go first, front to back; those
// that move towards the end then, back to front: none overwrites bytes
// still to be moved. The texts go into the gaps last.
void MoveInPlace(BYTE* buffer, const LineEdit* edits, const PlacedEdit* placed, DWORD count,
                 const PlacedEdit* tail) {
  for (DWORD i = 0; i < count; ++i)
    if (placed[i].wins) MoveKept(buffer, &placed[i], true);
  MoveKept(buffer, tail, true);
  MoveKept(buffer, tail, false);
  for (DWORD i = count; i-- > 0;)
    if (placed[i].wins) MoveKept(buffer, &placed[i], false);
  for (DWORD i = 0; i < count; ++i) {
    const LineEdit& edit = edits[placed[i].order];
    if (placed[i].wins) memcpy(buffer + placed[i].to + placed[i].kept, edit.text, edit.length);
  }
}

// Edits whose texts are one line each (or a single edit), in one pass.
DWORD ApplyInOnePass(BYTE* buffer, DWORD size, const LineEdit* edits, DWORD count) {
  PlacedEdit* placed = new (std::nothrow) PlacedEdit[count];
  if (!placed) return 0;
  for (DWORD i = 0; i < count; ++i) {
    LONG number = edits[i].lineNumber;
    placed[i] = PlacedEdit{number < 1 ? 1u : static_cast<DWORD>(number), i, size, false, false,
                           0, 0, 0};
  }
  std::sort(placed, placed + count, ByLine);
  DWORD lines = LocateLines(buffer, size, placed, count);
  std::sort(placed, placed + count, ByOrder);
  PlaceInOrder(buffer, size, lines, placed, count);
  std::sort(placed, placed + count, ByLine);
  PlacedEdit tail;
  DWORD length = LayOut(buffer, size, lines, edits, placed, count, &tail);
  MoveInPlace(buffer, edits, placed, count, &tail);
  delete[] placed;
  return length;
}

// Where the run of edits from `start` ends: behind the last one-line text
// of a run of them, or right behind a text of several lines.
DWORD RunEnd(const LineEdit* edits, DWORD count, DWORD start) {
  DWORD end = start + 1;
  if (!IsOneLine(edits[start].text, edits[start].length)) return end;
  while (end < count && IsOneLine(edits[end].text, edits[end].length)) ++end;
  return end;
}

}  // namespace

bool IsOneLine(const BYTE* text, DWORD length) {
  return length > 0 && text[length - 1] == '\n' && !memchr(text, '\n', length - 1);
}

DWORD EditedRoom(DWORD size, const LineEdit* edits, DWORD count) {
  DWORD room = size;
  for (DWORD i = 0; i < count; ++i) {
    if (edits[i].length > 0xFFFFFFFFu - room) return 0;
    room += edits[i].length;
  }
  return room;
}

DWORD ApplyLineEdits(BYTE* buffer, DWORD size, const LineEdit* edits, DWORD count) {
  DWORD length = size;
  for (DWORD start = 0, end = 0; start < count && length != 0; start = end) {
    end = RunEnd(edits, count, start);
    length = ApplyInOnePass(buffer, length, edits + start, end - start);
  }
  return length;
}
