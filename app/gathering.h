// The gathering: the PatchLines of a grouped run kept until their files are
// written, by target (one per file, whatever names reach it), with the names
// and file identities that lead to each. Names and texts stay where the
// Listing holds them wherever it can; the tables grow as the Listing asks and
// keep their memory when emptied.
#pragma once

#include "app/chunks.h"
#include "app/line_edits.h"
#include "app/listing.h"
#include "patchlib/files/file_stamp.h"
#include "patchlib/platform/platform.h"

#include <memory>

// What a run gathers at most before it writes every gathered target and
// starts gathering again.
struct GatheringLimits {
  DWORD targets;  // files gathered
  DWORD edits;    // PatchLines gathered for them
  // The memory gathered: the tables of targets, edits and names, the texts
  // that the Listing does not hold as they are, the records, and what
  // writing the most demanding target will take beside its contents.
  DWORD bytes;
  DWORD leftInFile;  // a target this large stays in its file while edited
  DWORD held;        // targets kept held from their check to their write
};

const DWORD kNoTarget = 0xFFFFFFFFu;

// A file named by PatchLines whose edits wait, in Listing order, until it
// is written once.
struct GatheredTarget {
  FileStamp stamp;  // when first named
  DWORD name;       // where the Listing first names it
  DWORD nameLength;
  DWORD edits;
  DWORD start;  // where its edits begin in the gathering's order, once ordered
  DWORD textBytes;
  HANDLE held;  // its file as held since its check, or INVALID_HANDLE_VALUE
  bool severalNames;  // reached by more than one name of the Listing
  bool written;       // its new contents are in place: its records stay
};

// One gathered PatchLine. Its name and text are where the Listing holds them
// (the text among the gathering's texts where the Listing does not hold it
// with CR LF behind it).
struct GatheredEdit {
  LONG lineNumber;
  DWORD text;
  DWORD name;
  DWORD recordAt;  // its place among the gathered records, as the run gave it
  DWORD target;
  WORD nameLength;
  WORD textLength;  // with a mark where the text is the gathering's
};

// A name, as a Listing wrote it, known to reach a gathered target: the same
// bytes reach the same file while nothing else changes the files. A slot
// of another gathering's generation is free.
struct KnownName {
  DWORD name;  // in the Listing
  DWORD length;
  DWORD target;
  DWORD generation;
};

// A file, by its identity, known as a gathered target.
struct KnownFile {
  DWORD target;
  DWORD generation;
};

// The tables, read through the functions below. Only gathering.cpp changes
// them, but for a target's `written`, which its write sets.
struct Gathering {
  GatheringLimits limits;
  const BYTE* listing;
  Chunks targets;  // GatheredTarget
  Chunks edits;    // GatheredEdit
  Chunks texts;
  DWORD generation;  // of the gathering: slots of others are free
  std::unique_ptr<KnownName[]> names;
  DWORD nameSlots;  // a power of two, at least twice the names
  DWORD nameCount;
  std::unique_ptr<KnownFile[]> files;
  DWORD fileSlots;  // a power of two, at least twice the targets
  DWORD heldCount;   // targets whose file is kept held
  DWORD lastTarget;  // of the last edit gathered
  bool returned;     // an edit went back to a target after another's
  DWORD mostEdits;  // of one target
  DWORD mostWork;   // the memory that writing one target takes beside its contents
  std::unique_ptr<DWORD[]> order;        // the edits by target, once ordered
  std::unique_ptr<LineEdit[]> inOrder;   // one target's edits, for its write
  bool exact;  // the texts' CR LF is no line end of theirs: their lines keep their own
  std::unique_ptr<DWORD[]> targetOrder;  // the targets in the order they are written
};

// An empty gathering over the Listing's bytes, which it points into.
void StartGathering(Gathering* gathering, const BYTE* listing, const GatheringLimits& limits);
void ReleaseGathering(Gathering* gathering);
// Nothing gathered; the memory is kept. No hold may be kept.
void EmptyGathering(Gathering* gathering);

// Room in every table for one more PatchLine with a text of `textLength`
// bytes (`listed`: the Listing holds it), whatever it turns out to need:
// false when memory is refused. Each call below that adds needs it first.
bool RoomForLine(Gathering* gathering, DWORD textLength, bool listed);

// The target that the name (in the Listing) is known to reach, or kNoTarget.
DWORD KnownTarget(const Gathering* gathering, const char* name, DWORD length);
bool IsKnownFile(const Gathering* gathering, const FileStamp* stamp);
bool TargetsFull(const Gathering* gathering);
// The target of the file, known (then reached by several names) or new
// (below the limit), with the name known to reach it.
DWORD TakeTargetOf(Gathering* gathering, const FileStamp* stamp, const char* name,
                   DWORD length);
// The line (its text `textLength` bytes) gathered for the target.
void AddEdit(Gathering* gathering, DWORD target, const PatchLine* line, DWORD textLength,
             DWORD recordAt);

// Keeps the file held (`file`) for the target until its write: false when
// the target holds one already or the limit is reached (the caller then
// lets it go).
bool KeepHold(Gathering* gathering, DWORD target, HANDLE file);
bool HoldsFull(const Gathering* gathering);
// The target's kept hold, now the caller's; INVALID_HANDLE_VALUE when none.
HANDLE TakeKeptHold(Gathering* gathering, GatheredTarget* target);
// Every kept hold let go: those targets are held again at their write.
void LetGoOfHolds(Gathering* gathering);
// Whether the edits so far name their targets one after another, as a
// search writes them: then a target once left is not named again.
bool InTargetOrder(const Gathering* gathering);

// What the gathering holds in memory, the records aside.
DWORD GatheringBytes(const Gathering* gathering);
bool EditsFull(const Gathering* gathering);

GatheredTarget* TargetAt(const Gathering* gathering, DWORD index);
const GatheredEdit* EditAt(const Gathering* gathering, DWORD index);
const BYTE* TextOf(const Gathering* gathering, const GatheredEdit* edit);
DWORD TextLengthOf(const GatheredEdit* edit);

// The edits ordered by target for the write: false when memory is refused.
// Then EditsInOrder gives one target's, in Listing order, and TargetInOrder
// the targets in their order for the write (by folder), until DropOrder.
bool OrderEdits(Gathering* gathering);
const LineEdit* EditsInOrder(Gathering* gathering, const GatheredTarget* target);
DWORD TargetInOrder(const Gathering* gathering, DWORD position);
void DropOrder(Gathering* gathering);
