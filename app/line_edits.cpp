#include "app/line_edits.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string.h>

namespace {

// The source has every line an edit names.
const DWORD kEveryLine = 0xFFFFFFFFu;

// An edit as placed in the final contents.
struct PlacedEdit {
  DWORD line;   // the line it sets: one of the source's, or one added behind them
  DWORD order;  // its index among the edits
  ULONGLONG start;  // where the source's line `line` starts, when the source has it
  ULONGLONG end;    // and where it ends: just behind its LF, or at the source's end
  bool joined;  // its text goes behind the source's unterminated last line
  bool wins;    // no later edit sets its line
  DWORD keptEnd;  // the bytes of its line's end that stay, for an edit that keeps it
  // For such an edit that adds a line: the file's line end, put before its
  // text when `endFirst`, else after it.
  const BYTE* addedEnd;
  DWORD addedEndLength;
  bool endFirst;
  // The source bytes kept before its text, and where they go.
  ULONGLONG keptFrom, kept, to;
};

// Up to this many lines an edit, the edits are ordered by counting them
// line by line, in linear time; past that the counts would take more room
// than the edits.
const DWORD kCountedLinesPerEdit = 8;

void SortByComparing(PlacedEdit* placed, DWORD count) {
  std::sort(placed, placed + count, [](const PlacedEdit& a, const PlacedEdit& b) {
    return a.line != b.line ? a.line < b.line : a.order < b.order;
  });
}

// By line, and by order on one line. `placed` comes in order, which the
// counting keeps among the edits of a line.
void SortByLine(PlacedEdit* placed, DWORD count) {
  DWORD most = 0;
  for (DWORD i = 0; i < count; ++i) most = std::max(most, placed[i].line);
  if (most / kCountedLinesPerEdit > count) {
    SortByComparing(placed, count);
    return;
  }
  std::unique_ptr<DWORD[]> starts(new (std::nothrow) DWORD[most + 2]());
  std::unique_ptr<PlacedEdit[]> sorted(new (std::nothrow) PlacedEdit[count]);
  if (!starts || !sorted) {
    SortByComparing(placed, count);
    return;
  }
  for (DWORD i = 0; i < count; ++i) ++starts[placed[i].line + 1];
  for (DWORD line = 1; line <= most + 1; ++line) starts[line] += starts[line - 1];
  for (DWORD i = 0; i < count; ++i) sorted[starts[placed[i].line]++] = placed[i];
  std::copy(sorted.get(), sorted.get() + count, placed);
}

void SortByOrder(PlacedEdit* placed, DWORD count) {
  std::sort(placed, placed + count,
            [](const PlacedEdit& a, const PlacedEdit& b) { return a.order < b.order; });
}

const DWORD kBlock = 256;
const BYTE kCrLf[] = "\r\n";

// The LFs in the block at `bytes`, counted in a way the compiler vectorises:
// by halves, each in a byte that cannot overflow, so that no count widens.
DWORD LineFeedsInBlock(const BYTE* bytes) {
  DWORD found = 0;
  for (DWORD half = 0; half < kBlock; half += kBlock / 2) {
    BYTE inHalf = 0;
    for (DWORD i = 0; i < kBlock / 2; ++i) inHalf += bytes[half + i] == '\n';
    found += inHalf;
  }
  return found;
}

}  // namespace

// Whole blocks of lines are passed over by counting their LFs.
void SkipLines(const BYTE* bytes, DWORD size, bool last, DWORD* at, DWORD* line, DWORD wanted) {
  while (*line < wanted && size - *at > kBlock) {
    DWORD found = LineFeedsInBlock(bytes + *at);
    if (found >= wanted - *line) break;
    *at += kBlock;
    *line += found;
  }
  while (*line < wanted && *at < size) {
    const void* lineFeed = memchr(bytes + *at, '\n', size - *at);
    if (!lineFeed && !last) {
      *at = size;
      return;
    }
    *at = lineFeed ? static_cast<DWORD>(static_cast<const BYTE*>(lineFeed) - bytes) + 1 : size;
    ++*line;
  }
}

namespace {

// A walk over the source's lines, a slice at a time, that hands the bytes
// it keeps on to a sink, if any, before it leaves their slice.
struct LineCursor {
  ULONGLONG at;  // where line `line` starts, or the source's end
  DWORD line;
  SourceSlice slice;
  const EditSink* sink;
  bool keeping;       // the bytes passed now are kept, not an edited line's
  ULONGLONG settled;  // the source's bytes before it are handed on or dropped
  ULONGLONG handed;   // how many of the final contents went to the sink
  BYTE beforeSlice;   // the byte right before the slice, once one was left
};

bool Covers(const SourceSlice& slice, ULONGLONG at) {
  return slice.bytes && at >= slice.start && at - slice.start < slice.length;
}

// The slice of the source that holds `at`; false when it cannot be read.
bool SliceAt(const EditSource* source, ULONGLONG at, SourceSlice* slice) {
  if (Covers(*slice, at)) return true;
  return source->read(source->context, at, slice) && Covers(*slice, at);
}

bool HandOn(LineCursor* cursor, const BYTE* bytes, ULONGLONG origin, DWORD length) {
  if (!cursor->sink || length == 0) return true;
  cursor->handed += length;
  return cursor->sink->take(cursor->sink->context, bytes, origin, length);
}

// Where the slice's byte `at` lies in the file first read.
ULONGLONG OriginOf(const SourceSlice& slice, ULONGLONG at) {
  return slice.origin == kNoOrigin ? kNoOrigin : slice.origin + (at - slice.start);
}

// The source up to `upTo`, in the current slice or at its end, handed on
// while keeping, else dropped.
bool Settle(LineCursor* cursor, ULONGLONG upTo) {
  if (upTo <= cursor->settled) return true;
  const SourceSlice& slice = cursor->slice;
  ULONGLONG from = cursor->settled;
  cursor->settled = upTo;
  return !cursor->keeping ||
         HandOn(cursor, slice.bytes + static_cast<size_t>(from - slice.start),
                OriginOf(slice, from), static_cast<DWORD>(upTo - from));
}

// On to the start of line `wanted`, or to the end (the line then one past
// the last); false when the source could not be read or the sink stopped.
bool SkipTo(const EditSource* source, LineCursor* cursor, DWORD wanted) {
  while (cursor->line < wanted && cursor->at < source->size) {
    SourceSlice* slice = &cursor->slice;
    bool leaves = slice->bytes && !Covers(*slice, cursor->at);
    if (leaves && !Settle(cursor, slice->start + slice->length)) return false;
    if (leaves) cursor->beforeSlice = slice->bytes[slice->length - 1];
    if (!SliceAt(source, cursor->at, slice)) return false;
    DWORD at = static_cast<DWORD>(cursor->at - slice->start);
    bool last = slice->length - at >= source->size - cursor->at;
    SkipLines(slice->bytes, slice->length, last, &at, &cursor->line, wanted);
    cursor->at = slice->start + at;
  }
  return Settle(cursor, cursor->at);
}

// The byte at `at`, in the cursor's slice or right before it.
BYTE ByteAt(const LineCursor* cursor, ULONGLONG at) {
  const SourceSlice& slice = cursor->slice;
  return at >= slice.start ? slice.bytes[static_cast<size_t>(at - slice.start)]
                           : cursor->beforeSlice;
}

// The length of the line end of the line from `start` to `end` just
// walked over: 2 for CR LF, 1 for LF, 0 for an unterminated last line.
DWORD LineEndLength(const LineCursor* cursor, ULONGLONG start, ULONGLONG end) {
  if (end == start || ByteAt(cursor, end - 1) != '\n') return 0;
  return end - start >= 2 && ByteAt(cursor, end - 2) == '\r' ? 2 : 1;
}

// Where each edited line starts and ends, in one walk over the source, for
// edits sorted by line; the final contents up to the last edited line go to
// the cursor's sink meanwhile: the lines kept, and for each edited line the
// text of its last edit. `*lines` receives the number of lines the source
// has, or kEveryLine once it has the last edited one. False when the source
// could not be read or the sink stopped.
bool LocateLines(const EditSource* source, LineCursor* cursor, const LineEdit* edits,
                 PlacedEdit* placed, DWORD count, DWORD* lines) {
  *lines = kEveryLine;
  for (DWORD i = 0; i < count; ++i) {
    if (i > 0 && placed[i].line == placed[i - 1].line) {
      placed[i].start = placed[i - 1].start;
      placed[i].end = placed[i - 1].end;
      placed[i].keptEnd = edits[placed[i].order].keepsLineEnd ? placed[i - 1].keptEnd : 0;
      continue;
    }
    cursor->keeping = true;
    if (!SkipTo(source, cursor, placed[i].line)) return false;
    if (cursor->at >= source->size) {  // line `line` would start at the end
      *lines = cursor->line - 1;
      return true;
    }
    placed[i].start = cursor->at;
    DWORD last = i;
    while (last + 1 < count && placed[last + 1].line == placed[i].line) ++last;
    const LineEdit& winner = edits[placed[last].order];
    if (!HandOn(cursor, winner.text, kNoOrigin, winner.length)) return false;
    cursor->keeping = false;
    if (!SkipTo(source, cursor, placed[i].line + 1)) return false;
    placed[i].end = cursor->at;
    DWORD ending = LineEndLength(cursor, placed[i].start, placed[i].end);
    placed[i].keptEnd = edits[placed[i].order].keepsLineEnd ? ending : 0;
    // The line end stays: the walk hands on the same bytes the layout keeps.
    if (winner.keepsLineEnd && !HandOn(cursor, kCrLf + 2 - ending, kNoOrigin, ending))
      return false;
  }
  return true;
}

// Decides, edits in order, the line each one sets: a number beyond the
// current last line adds a line behind it, or, while the source's last line
// is unterminated, joins that line.
// An edit that keeps line ends never joins: the line it adds takes the
// file's line end, before its text while the file ends without one.
void PlaceInOrder(const LineEdit* edits, BYTE lastByte, DWORD lines, DWORD fileEnd,
                  PlacedEdit* placed, DWORD count) {
  DWORD current = lines;
  bool endsInLineFeed = lastByte == '\n';
  for (DWORD i = 0; i < count; ++i) {
    PlacedEdit* edit = &placed[i];
    bool keeps = edits[edit->order].keepsLineEnd;
    if (edit->line > current && !endsInLineFeed && !keeps) {
      edit->line = lines;
      edit->joined = true;
      endsInLineFeed = true;
      continue;
    }
    if (edit->line > current) edit->line = ++current;
    else if (edit->line == lines && !keeps) endsInLineFeed = true;
    if (!keeps || edit->line <= lines) continue;
    edit->addedEnd = kCrLf + 2 - fileEnd;
    edit->addedEndLength = fileEnd;
    edit->endFirst = lastByte != '\n';
  }
}

// The length of the file's line end: that of the last LF among its last
// 4096 bytes, CR LF or LF, and LF when there is none.
DWORD FileLineEnd(const EditSource* source, SourceSlice* slice) {
  const ULONGLONG look = 4096;
  ULONGLONG at = source->size > look ? source->size - look : 0;
  DWORD found = 1;
  BYTE before = 0;
  while (at < source->size) {
    if (!SliceAt(source, at, slice)) return found;
    for (ULONGLONG end = slice->start + slice->length; at < end; ++at) {
      BYTE byte = slice->bytes[static_cast<size_t>(at - slice->start)];
      if (byte == '\n') found = before == '\r' ? 2 : 1;
      before = byte;
    }
  }
  return found;
}

// What an edit puts in its line's place: its text, with the line end it
// adds, if any.
DWORD PutLength(const LineEdit& edit, const PlacedEdit& placed) {
  return edit.length + placed.addedEndLength;
}

// Lays the final contents out, edits sorted by line: the source bytes kept
// before each winning edit's text, and where they go. The rest of the
// source goes to `tail`. Returns the final length.
ULONGLONG LayOut(ULONGLONG size, DWORD lines, const LineEdit* edits, PlacedEdit* placed,
                 DWORD count, PlacedEdit* tail) {
  ULONGLONG at = 0, length = 0;
  for (DWORD i = 0; i < count; ++i) {
    PlacedEdit* edit = &placed[i];
    edit->wins = i + 1 == count || placed[i + 1].line != edit->line;
    if (!edit->wins) continue;
    ULONGLONG upTo = edit->line <= lines && !edit->joined ? edit->start : size;
    edit->keptFrom = at;
    edit->kept = upTo - at;
    edit->to = length;
    length += edit->kept + PutLength(edits[edit->order], *edit);
    at = upTo < size ? edit->end - edit->keptEnd : size;
  }
  tail->keptFrom = at;
  tail->kept = size - at;
  tail->to = length;
  return length + tail->kept;
}

// In memory: every position and length fits 32 bits.
void MoveKept(BYTE* buffer, const PlacedEdit* piece, bool leftward) {
  bool moves = leftward ? piece->to < piece->keptFrom : piece->to > piece->keptFrom;
  if (moves)
    memmove(buffer + static_cast<size_t>(piece->to), buffer + static_cast<size_t>(piece->keptFrom),
            static_cast<size_t>(piece->kept));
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
    const PlacedEdit& piece = placed[i];
    if (!piece.wins) continue;
    const LineEdit& edit = edits[piece.order];
    BYTE* to = buffer + static_cast<size_t>(piece.to + piece.kept);
    DWORD before = piece.endFirst ? piece.addedEndLength : 0;
    memcpy(to, piece.addedEnd, before);
    memcpy(to + before, edit.text, edit.length);
    memcpy(to + before + edit.length, piece.addedEnd, piece.addedEndLength - before);
  }
}

// The whole source in one slice.
bool WholeBuffer(void* context, ULONGLONG, SourceSlice* slice) {
  *slice = *static_cast<const SourceSlice*>(context);
  return true;
}

// The edits placed in the final contents, sorted by line, the rest of the
// source in `tail`, the bytes the walk handed to `sink` (if any) counted in
// `handed`: the final length, or 0 when the source could not be read or
// the sink stopped. Either count is 1, or every text IsOneLine.
ULONGLONG Place(const EditSource* source, const EditSink* sink, const LineEdit* edits,
                DWORD count, PlacedEdit* placed, PlacedEdit* tail, ULONGLONG* handed) {
  for (DWORD i = 0; i < count; ++i) {
    LONG number = edits[i].lineNumber;
    placed[i] = PlacedEdit{number < 1 ? 1u : static_cast<DWORD>(number), i, source->size,
                           source->size, false, false, 0, kCrLf, 0, false, 0, 0, 0};
  }
  SortByLine(placed, count);
  DWORD lines = 0;
  BYTE lastByte = 0;
  SourceSlice slice = {nullptr, 0, 0, kNoOrigin};
  LineCursor cursor = {0, 1, {nullptr, 0, 0, kNoOrigin}, sink, true, 0, 0, 0};
  bool located = LocateLines(source, &cursor, edits, placed, count, &lines);
  *handed = cursor.handed;
  if (!located || !SliceAt(source, source->size - 1, &slice)) return 0;
  lastByte = slice.bytes[static_cast<size_t>(source->size - 1 - slice.start)];
  // Only edits beyond the source's lines depend on the order of the edits.
  if (lines != kEveryLine) {
    DWORD fileEnd = FileLineEnd(source, &slice);
    SortByOrder(placed, count);
    PlaceInOrder(edits, lastByte, lines, fileEnd, placed, count);
    SortByLine(placed, count);
  }
  return LayOut(source->size, lines, edits, placed, count, tail);
}

// Where the run of edits from `start` ends: behind the last one-line text
// of a run of them, or right behind a text of several lines.
DWORD RunEnd(const LineEdit* edits, DWORD count, DWORD start) {
  DWORD end = start + 1;
  if (!SetsOneLine(edits[start])) return end;
  while (end < count && SetsOneLine(edits[end])) ++end;
  return end;
}

// One run of edits (see RunEnd) on the contents in `buffer`, in place.
DWORD ApplyInOnePass(BYTE* buffer, DWORD size, const LineEdit* edits, DWORD count) {
  PlacedEdit* placed = new (std::nothrow) PlacedEdit[count];
  if (!placed) return 0;
  SourceSlice whole = {buffer, 0, size, kNoOrigin};
  EditSource source = {WholeBuffer, &whole, size};
  PlacedEdit tail;
  ULONGLONG handed = 0;
  // EditedRoom fits 32 bits, and so does the length.
  DWORD length = static_cast<DWORD>(Place(&source, nullptr, edits, count, placed, &tail, &handed));
  if (length) MoveInPlace(buffer, edits, placed, count, &tail);
  delete[] placed;
  return length;
}

// The final contents as pieces, those that `skip` bytes already handed on
// cover left out.
struct Pieces {
  ContentPiece* piece;
  DWORD count;
  ULONGLONG skip;
};

void AddPiece(Pieces* pieces, const BYTE* bytes, ULONGLONG offset, ULONGLONG length) {
  ULONGLONG skipped = pieces->skip < length ? pieces->skip : length;
  pieces->skip -= skipped;
  if (length == skipped) return;
  const BYTE* rest = bytes ? bytes + static_cast<size_t>(skipped) : nullptr;
  pieces->piece[pieces->count++] = ContentPiece{rest, offset + skipped, length - skipped};
}

// One run of edits (see RunEnd) on `source`, as LayOutLineEdits lays them
// out; `pieces` has room for 2 * count + 1.
bool LayOutInOnePass(const EditSource* source, const EditSink* sink, const LineEdit* edits,
                     DWORD count, ContentPiece* pieces, DWORD* pieceCount, ULONGLONG* length) {
  PlacedEdit* placed = new (std::nothrow) PlacedEdit[count];
  if (!placed) return false;
  PlacedEdit tail;
  Pieces rest = {pieces, 0, 0};
  *length = Place(source, sink, edits, count, placed, &tail, &rest.skip);
  for (DWORD i = 0; *length && i < count; ++i) {
    if (!placed[i].wins) continue;
    const LineEdit& edit = edits[placed[i].order];
    const PlacedEdit& piece = placed[i];
    DWORD before = piece.endFirst ? piece.addedEndLength : 0;
    AddPiece(&rest, nullptr, piece.keptFrom, piece.kept);
    AddPiece(&rest, piece.addedEnd, 0, before);
    AddPiece(&rest, edit.text, 0, edit.length);
    AddPiece(&rest, piece.addedEnd, 0, piece.addedEndLength - before);
  }
  if (*length) AddPiece(&rest, nullptr, tail.keptFrom, tail.kept);
  delete[] placed;
  *pieceCount = rest.count;
  return *length != 0;
}

// Contents laid out as pieces of a source and texts, read as a source in
// turn: each slice is the part of one piece from the byte asked for.
struct PiecedSource {
  const EditSource* source;
  const ContentPiece* piece;
  DWORD count;
  DWORD found;           // the piece last found
  ULONGLONG foundStart;  // and where it starts
};

// The piece that holds byte `at` of the contents, its start in `*start`;
// `count` when the contents end before it.
DWORD PieceAt(PiecedSource* contents, ULONGLONG at, ULONGLONG* start) {
  if (at < contents->foundStart) contents->found = contents->foundStart = 0;
  while (contents->found < contents->count &&
         at - contents->foundStart >= contents->piece[contents->found].length)
    contents->foundStart += contents->piece[contents->found++].length;
  *start = contents->foundStart;
  return contents->found;
}

// A piece of text lies in memory: its length fits 32 bits.
bool ReadPieces(void* context, ULONGLONG start, SourceSlice* slice) {
  PiecedSource* contents = static_cast<PiecedSource*>(context);
  ULONGLONG pieceStart = 0;
  DWORD at = PieceAt(contents, start, &pieceStart);
  if (at == contents->count) return false;
  const ContentPiece& piece = contents->piece[at];
  ULONGLONG into = start - pieceStart, left = piece.length - into;
  if (piece.bytes) {
    *slice = SourceSlice{piece.bytes + static_cast<size_t>(into), start,
                           static_cast<DWORD>(left), kNoOrigin};
    return true;
  }
  ULONGLONG offset = piece.offset + into;
  SourceSlice read = {nullptr, 0, 0, kNoOrigin};
  if (!SliceAt(contents->source, offset, &read)) return false;
  DWORD held = static_cast<DWORD>(read.start + read.length - offset);
  *slice = SourceSlice{read.bytes + static_cast<size_t>(offset - read.start), start,
                         held < left ? held : static_cast<DWORD>(left), OriginOf(read, offset)};
  return true;
}

// The contents' bytes from `at` on, `length` of them, appended to `out`
// (room for `room`) as pieces of the first source and texts.
bool AddThrough(PiecedSource* contents, ULONGLONG at, ULONGLONG length, ContentPiece* out,
                DWORD* outCount, DWORD room) {
  while (length > 0) {
    ULONGLONG pieceStart = 0;
    DWORD index = PieceAt(contents, at, &pieceStart);
    if (index == contents->count || *outCount == room) return false;
    const ContentPiece& piece = contents->piece[index];
    ULONGLONG into = at - pieceStart, left = piece.length - into;
    ULONGLONG taken = left < length ? left : length;
    const BYTE* bytes = piece.bytes ? piece.bytes + static_cast<size_t>(into) : nullptr;
    out[(*outCount)++] = ContentPiece{bytes, piece.offset + into, taken};
    at += taken;
    length -= taken;
  }
  return true;
}

// A run's pieces of `contents` (`runCount` of them) as pieces of the first
// source and texts, into `out`.
bool Compose(PiecedSource* contents, const ContentPiece* run, DWORD runCount, ContentPiece* out,
             DWORD* outCount, DWORD room) {
  *outCount = 0;
  for (DWORD i = 0; i < runCount; ++i) {
    if (run[i].bytes && *outCount == room) return false;
    if (run[i].bytes) out[(*outCount)++] = run[i];
    else if (!AddThrough(contents, run[i].offset, run[i].length, out, outCount, room))
      return false;
  }
  return true;
}

// The runs after the first on contents laid out as `*current` (in
// `pieces` or the second half of `work`), each read through the pieces
// before it; the last hands its settled bytes to `sink`. The final pieces
// end in `pieces`.
bool LayOutLaterRuns(const EditSource* source, const EditSink* sink, const LineEdit* edits,
                     DWORD start, DWORD count, ContentPiece* pieces, ContentPiece* work,
                     DWORD room, DWORD* pieceCount, ULONGLONG* length) {
  ContentPiece* current = pieces;
  bool laid = true;
  for (DWORD end = start; laid && start < count; start = end) {
    end = RunEnd(edits, count, start);
    PiecedSource contents = {source, current, *pieceCount, 0, 0};
    EditSource read = {ReadPieces, &contents, *length};
    DWORD runCount = 0;
    laid = LayOutInOnePass(&read, end == count ? sink : nullptr, edits + start, end - start, work,
                           &runCount, length);
    ContentPiece* next = current == pieces ? work + room : pieces;
    laid = laid && Compose(&contents, work, runCount, next, pieceCount, room);
    current = next;
  }
  if (laid && current != pieces) memcpy(pieces, current, *pieceCount * sizeof *pieces);
  return laid;
}

}  // namespace

bool IsOneLine(const BYTE* text, DWORD length) {
  return length > 0 && text[length - 1] == '\n' && !memchr(text, '\n', length - 1);
}

LineEdit EditOfText(LONG lineNumber, const BYTE* text, DWORD length, bool exact) {
  bool drops = exact && length >= 2;
  return LineEdit{lineNumber, text, drops ? length - 2 : length, drops};
}

bool SetsOneLine(const LineEdit& edit) {
  if (edit.keepsLineEnd) return !memchr(edit.text, '\n', edit.length);
  return IsOneLine(edit.text, edit.length);
}

DWORD LineEditWorkBytes() {
  // The placed edits, the work pieces of the later runs (2 x (2n + 1)), the
  // caller's pieces (2n + 1).
  return static_cast<DWORD>(sizeof(PlacedEdit) + 6 * sizeof(ContentPiece));
}

DWORD EditedRoom(DWORD size, const LineEdit* edits, DWORD count) {
  DWORD room = size;
  for (DWORD i = 0; i < count; ++i) {
    DWORD length = edits[i].length + (edits[i].keepsLineEnd ? 2 : 0);
    if (edits[i].length > 0xFFFFFFFFu - 2 || length > 0xFFFFFFFFu - room) return 0;
    room += length;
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

bool LayOutLineEdits(const EditSource* source, const EditSink* sink, const LineEdit* edits,
                     DWORD count, ContentPiece* pieces, DWORD* pieceCount, ULONGLONG* length) {
  DWORD first = RunEnd(edits, count, 0);
  if (first == count)
    return LayOutInOnePass(source, sink, edits, count, pieces, pieceCount, length);
  DWORD room = 2 * count + 1;
  ContentPiece* work = new (std::nothrow) ContentPiece[2 * room];
  bool laid = work && LayOutInOnePass(source, nullptr, edits, first, pieces, pieceCount, length) &&
              LayOutLaterRuns(source, sink, edits, first, count, pieces, work, room, pieceCount,
                              length);
  delete[] work;
  return laid;
}
