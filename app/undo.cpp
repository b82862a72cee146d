#include "app/undo.h"

#include "app/listing.h"
#include "patchlib/files/file_io.h"
#include "patchlib/platform/file_replacement.h"

#include <algorithm>
#include <new>
#include <stdio.h>
#include <string.h>

namespace {

// A walk over a target's lines that takes the old text of each wanted one:
// up to kTextLimit bytes (a longer one cannot come back through a Listing).
struct OldLineWalk {
  UndoListing* undo;
  const char* name;
  DWORD nameLength;
  const LONG* wanted;  // ascending, distinct, from 1
  DWORD count;
  DWORD next;  // the next wanted line
  LONG line;   // the line the walk is in
  BYTE text[kTextLimit];
  DWORD taken;  // of the line's bytes, kept in `text`
  bool started;  // the line has a byte
  BYTE last;     // its last byte so far
};

bool Append(UndoListing* undo, const void* bytes, DWORD length) {
  if (undo->failed) return false;
  if (length > undo->room - undo->size) {
    DWORD room = undo->room ? undo->room : 1u << 16;
    while (room - undo->size < length && room < 0x80000000u) room *= 2;
    BYTE* grown = room - undo->size >= length ? new (std::nothrow) BYTE[room] : nullptr;
    if (!grown) {
      undo->failed = true;
      return false;
    }
    memcpy(grown, undo->pending, undo->size);
    delete[] undo->pending;
    undo->pending = grown;
    undo->room = room;
  }
  memcpy(undo->pending + undo->size, bytes, length);
  undo->size += length;
  return true;
}

// The wanted line's record; `terminated`: it ended in an LF, and a CR right
// before that is its line end's.
void EndLine(OldLineWalk* walk, bool terminated) {
  DWORD length = walk->taken;
  if (terminated && walk->last == '\r' && length > 0 && length < kTextLimit) --length;
  char number[32];
  int numberLength = snprintf(number, sizeof number, "(%ld):", static_cast<long>(walk->line));
  Append(walk->undo, walk->name, walk->nameLength);
  Append(walk->undo, number, static_cast<DWORD>(numberLength));
  Append(walk->undo, walk->text, length);
  Append(walk->undo, "\r\n", 2);
  walk->taken = 0;
  walk->started = false;
  ++walk->next;
}

void Take(OldLineWalk* walk, const BYTE* bytes, DWORD length) {
  if (length == 0) return;
  DWORD kept = std::min(length, kTextLimit - walk->taken);
  memcpy(walk->text + walk->taken, bytes, kept);
  walk->taken += kept;
  walk->started = true;
  walk->last = bytes[length - 1];
}

// The next `length` bytes of the target.
void Walk(OldLineWalk* walk, const BYTE* bytes, DWORD length) {
  DWORD at = 0;
  while (at < length && walk->next < walk->count) {
    const void* found = memchr(bytes + at, '\n', length - at);
    DWORD end = found ? static_cast<DWORD>(static_cast<const BYTE*>(found) - bytes) : length;
    bool wanted = walk->wanted[walk->next] == walk->line;
    if (wanted) Take(walk, bytes + at, end - at);
    if (!found) return;
    if (wanted) EndLine(walk, true);
    at = end + 1;
    ++walk->line;
  }
}

// The held file a slice at a time.
void WalkHeldFile(OldLineWalk* walk, HeldFile* held) {
  const DWORD sliceBytes = 1u << 20;
  BYTE* slice = new (std::nothrow) BYTE[sliceBytes];
  if (!slice) {
    walk->undo->failed = true;
    return;
  }
  ULONGLONG size = StampedSize(&held->stamp);
  for (ULONGLONG at = 0; at < size && walk->next < walk->count;) {
    DWORD got = ReadHeldRange(held, at, slice, sliceBytes);
    if (got == 0) {
      walk->undo->failed = true;
      break;
    }
    Walk(walk, slice, got);
    at += got;
  }
  delete[] slice;
}

}  // namespace

UndoListing NoUndo() { return UndoListing{INVALID_HANDLE_VALUE, nullptr, 0, 0, false, {}}; }

bool StartUndo(UndoListing* undo, const char* path) {
  *undo = NoUndo();
  undo->file = CreateNewForWrite(path);
  if (undo->file == INVALID_HANDLE_VALUE) return false;
  // Its entry in its folder on the disk now; its contents with each save.
  if (FlushPlacedFolders(&path, 1)) return true;
  EndUndo(undo);
  return false;
}

void GatherOldLines(UndoListing* undo, const char* name, DWORD nameLength, HeldFile* held,
                    const BYTE* contents, DWORD size, const LineEdit* edits, DWORD count) {
  if (undo->file == INVALID_HANDLE_VALUE || undo->failed) return;
  LONG* wanted = new (std::nothrow) LONG[count];
  if (!wanted) {
    undo->failed = true;
    return;
  }
  for (DWORD i = 0; i < count; ++i) wanted[i] = edits[i].lineNumber < 1 ? 1 : edits[i].lineNumber;
  std::sort(wanted, wanted + count);
  DWORD distinct = static_cast<DWORD>(std::unique(wanted, wanted + count) - wanted);
  OldLineWalk* walk = new (std::nothrow) OldLineWalk;
  if (walk) {
    *walk = OldLineWalk{undo, name, nameLength, wanted, distinct, 0, 1, {}, 0, false, 0};
    if (contents) Walk(walk, contents, size);
    else WalkHeldFile(walk, held);
    // An unterminated last line.
    if (walk->next < walk->count && walk->wanted[walk->next] == walk->line && walk->started)
      EndLine(walk, false);
  }
  undo->failed = undo->failed || !walk;
  delete walk;
  delete[] wanted;
}

bool FirstAloneReplacement(UndoListing* undo, const HeldFile* held, LONG lineNumber) {
  return undo->aloneLines.insert(std::make_pair(std::string(held->path), lineNumber < 1 ? 1 : lineNumber))
      .second;
}

bool SaveUndo(UndoListing* undo) {
  if (undo->file == INVALID_HANDLE_VALUE) return true;
  if (undo->failed) return false;
  if (undo->size == 0) return true;
  DWORD done = 0;
  bool saved = WriteBytes(undo->file, undo->pending, undo->size, &done) && done == undo->size &&
               FlushFileBuffers(undo->file);
  undo->size = 0;
  undo->failed = !saved;
  return saved;
}

void EndUndo(UndoListing* undo) {
  if (undo->file != INVALID_HANDLE_VALUE) CloseFile(undo->file);
  delete[] undo->pending;
  *undo = NoUndo();
}
