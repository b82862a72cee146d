#include "app/undo.h"
#include "app/listing.h"
#include "patchlib/files/file_io.h"
#include "patchlib/platform/one_step_replace.h"

#include <string.h>
#include <algorithm>
#include <new>

namespace {

// A walk over a target's lines that takes the old text of each wanted one:
// up to kTextLimit bytes (a longer one cannot come back through a Listing).
struct OldLineWalk {
  UndoListing* undo;
  const char* name;
  DWORD nameLength;
  const DWORD* wanted;  // ascending, distinct, from 1
  DWORD count;
  DWORD next;  // the next wanted line
  DWORD line;  // the line the walk is in
  BYTE text[kTextLimit + 1];
  DWORD taken;   // of the line's bytes, kept in `text`
  bool started;  // the line has a byte
};

const DWORD kPendingBytes = 1u << 20;

bool WritePending(UndoListing* undo) {
  undo->unflushed = true;
  DWORD done = 0;
  bool written = WriteBytes(undo->file, undo->pending, undo->size, &done) && done == undo->size;
  undo->size = 0;
  undo->failed = undo->failed || !written;
  return written;
}

// Room for `length` more pending bytes, what is pending written first when
// it fills its MiB: null when memory or the write is refused.
BYTE* Room(UndoListing* undo, DWORD length) {
  if (undo->failed) return nullptr;
  if (undo->size > 0 && length > kPendingBytes - undo->size && !WritePending(undo)) return nullptr;
  if (length > undo->room - undo->size) {
    DWORD room = undo->room ? undo->room : kPendingBytes;
    while (room - undo->size < length && room < 0x80000000u) room *= 2;
    BYTE* grown = room - undo->size >= length ? new (std::nothrow) BYTE[room] : nullptr;
    if (!grown) {
      undo->failed = true;
      return nullptr;
    }
    if (undo->size) memcpy(grown, undo->pending, undo->size);
    delete[] undo->pending;
    undo->pending = grown;
    undo->room = room;
  }
  return undo->pending + undo->size;
}

// "(NUMBER):" at `to`, its length.
DWORD PutNumber(BYTE* to, DWORD number) {
  DWORD digits = 1;
  for (DWORD left = number / 10; left > 0; left /= 10) ++digits;
  to[0] = '(';
  for (DWORD i = digits; i > 0; --i, number /= 10) to[i] = static_cast<BYTE>('0' + number % 10);
  to[digits + 1] = ')';
  to[digits + 2] = ':';
  return digits + 3;
}

// The record of the wanted line whose old text is `text` (`length` bytes,
// with its CR LF's CR when `terminated`), made in one piece.
void PutRecord(OldLineWalk* walk, const BYTE* text, DWORD length, bool terminated) {
  if (terminated && length > 0 && text[length - 1] == '\r') --length;
  if (length > kTextLimit) length = kTextLimit;
  BYTE* to = Room(walk->undo, walk->nameLength + 16 + length);
  if (to) {
    memcpy(to, walk->name, walk->nameLength);
    DWORD at = walk->nameLength + PutNumber(to + walk->nameLength, walk->line);
    // memmove: a call, where memcpy of a bounded length was made a slow
    // string instruction inline.
    memmove(to + at, text, length);
    to[at + length] = '\r';
    to[at + length + 1] = '\n';
    walk->undo->size += at + length + 2;
  }
  walk->taken = 0;
  walk->started = false;
  ++walk->next;
}

// Part of a wanted line that goes on past the bytes at hand.
void Take(OldLineWalk* walk, const BYTE* bytes, DWORD length) {
  if (length == 0) return;
  DWORD kept = std::min(length, kTextLimit + 1 - walk->taken);
  memcpy(walk->text + walk->taken, bytes, kept);
  walk->taken += kept;
  walk->started = true;
}

// The wanted line taken in parts, up to its LF: a CR that ends it is its
// line end's (one past the limit is cut off all the same).
void EndTakenLine(OldLineWalk* walk, const BYTE* bytes, DWORD length) {
  Take(walk, bytes, length);
  PutRecord(walk, walk->text, walk->taken, true);
}

// The next `length` bytes of the target.
void Walk(OldLineWalk* walk, const BYTE* bytes, DWORD length) {
  DWORD at = 0;
  while (at < length && walk->next < walk->count) {
    if (walk->line < walk->wanted[walk->next]) {
      SkipLines(bytes, length, false, &at, &walk->line, walk->wanted[walk->next]);
      continue;
    }
    const void* found = memchr(bytes + at, '\n', length - at);
    DWORD end = found ? static_cast<DWORD>(static_cast<const BYTE*>(found) - bytes) : length;
    if (!found) {
      Take(walk, bytes + at, end - at);
      return;
    }
    if (walk->started)
      EndTakenLine(walk, bytes + at, end - at);
    else
      PutRecord(walk, bytes + at, end - at, true);
    at = end + 1;
    ++walk->line;
  }
}

// The held file a slice at a time.
void WalkHeldFile(OldLineWalk* walk, HeldFile* held, DWORD sliceBytes) {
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

UndoListing NoUndo() { return UndoListing{INVALID_HANDLE_VALUE, nullptr, 0, 0, false, false, {}}; }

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
                    const BYTE* contents, DWORD size, DWORD sliceBytes, const LineEdit* edits,
                    DWORD count) {
  if (undo->file == INVALID_HANDLE_VALUE || undo->failed) return;
  DWORD* wanted = new (std::nothrow) DWORD[count];
  if (!wanted) {
    undo->failed = true;
    return;
  }
  for (DWORD i = 0; i < count; ++i)
    wanted[i] = edits[i].lineNumber < 1 ? 1 : static_cast<DWORD>(edits[i].lineNumber);
  if (!std::is_sorted(wanted, wanted + count)) std::sort(wanted, wanted + count);
  DWORD distinct = static_cast<DWORD>(std::unique(wanted, wanted + count) - wanted);
  // Its text is left as it comes: only the bytes taken into it are read.
  OldLineWalk* walk = new (std::nothrow) OldLineWalk;
  if (walk) {
    walk->undo = undo;
    walk->name = name;
    walk->nameLength = nameLength;
    walk->wanted = wanted;
    walk->count = distinct;
    walk->next = 0;
    walk->line = 1;
    walk->taken = 0;
    walk->started = false;
    if (contents)
      Walk(walk, contents, size);
    else
      WalkHeldFile(walk, held, sliceBytes ? sliceBytes : 1);
    // An unterminated last line.
    if (walk->next < walk->count && walk->wanted[walk->next] == walk->line && walk->started)
      PutRecord(walk, walk->text, walk->taken, false);
  }
  undo->failed = undo->failed || !walk;
  delete walk;
  delete[] wanted;
}

bool FirstAloneReplacement(UndoListing* undo, const HeldFile* held, LONG lineNumber) {
  return undo->aloneLines
      .insert(std::make_pair(std::string(held->path), lineNumber < 1 ? 1 : lineNumber))
      .second;
}

bool SaveUndo(UndoListing* undo) {
  if (undo->file == INVALID_HANDLE_VALUE) return true;
  if (undo->failed) return false;
  if (undo->size == 0 && !undo->unflushed) return true;
  bool saved = (undo->size == 0 || WritePending(undo)) && FlushFileBuffers(undo->file);
  undo->unflushed = false;
  undo->failed = !saved;
  return saved;
}

void EndUndo(UndoListing* undo) {
  if (undo->file != INVALID_HANDLE_VALUE) CloseFile(undo->file);
  delete[] undo->pending;
  *undo = NoUndo();
}
