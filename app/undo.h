// The undo Listing a run writes with --undo FILE: for every line it
// replaces, NAME(NUMBER):OLD TEXT CR LF, the line as it was without its line
// end, which a run with --exact puts back. Lines added past a file's end
// have none. The records of a target are on the disk before it changes.
#pragma once

#include "app/line_edits.h"
#include "patchlib/files/replace_contents.h"
#include "patchlib/platform/platform.h"

#include <set>
#include <string>
#include <utility>

struct UndoListing {
  HANDLE file;    // INVALID_HANDLE_VALUE: the run keeps no undo Listing
  BYTE* pending;  // records not yet written
  DWORD size;
  DWORD room;
  bool failed;     // memory or a write was refused: no target may change
  bool unflushed;  // written since the last flush
  // The lines given back from PatchLines taken alone: the file's full
  // path (a replaced file is another file), the line.
  std::set<std::pair<std::string, LONG>> aloneLines;
};

// No undo Listing.
UndoListing NoUndo();
// Creates FILE, which must not exist yet (an earlier undo Listing is never
// lost, and no link put in its place is followed), its folder entry on the
// disk: false when it cannot be made.
bool StartUndo(UndoListing* undo, const char* path);
// The old lines that the `count` edits replace, gathered under `name`
// (`nameLength` bytes): read from `contents` (`size` bytes), or where that
// is null from the held file, `sliceBytes` at a time.
void GatherOldLines(UndoListing* undo, const char* name, DWORD nameLength, HeldFile* held,
                    const BYTE* contents, DWORD size, DWORD sliceBytes, const LineEdit* edits,
                    DWORD count);
// Whether line `lineNumber` of the held file has no old line yet from a
// PatchLine taken alone: a line replaced twice comes back as it first was.
bool FirstAloneReplacement(UndoListing* undo, const HeldFile* held, LONG lineNumber);
// What is gathered written and on the disk: false when it is not, and then
// no target may change.
bool SaveUndo(UndoListing* undo);
void EndUndo(UndoListing* undo);
