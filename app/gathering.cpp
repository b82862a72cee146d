/*
 * Collects line edits by the file they belong to and later hands them out one file at a time. Two
 * hash tables, one keyed by name bytes and one by file identity, lead to a target's index;
 * targets, edits and copied texts lie in chunked arrays. For each line RoomForLine reserves the
 * memory, KnownTarget or TakeTargetOf gives the index, and AddEdit stores the edit. OrderEdits
 * then builds the arrays that EditsInOrder and TargetInOrder read. EmptyGathering keeps the memory
 * for another round and frees the hash slots by raising the generation.
 */
#include "app/gathering.h"

#include "patchlib/files/file_io.h"

#include <new>
#include <string.h>

namespace {

// A gathered text's length (at most 8195 bytes) with this bit lies among the
// gathering's texts; without it, in the Listing.
const WORD kGatheredText = 0x8000;
const DWORD kTargetShift = 10;  // targets to a chunk
const DWORD kEditShift = 12;    // edits to a chunk
// A chunk of 65536 bytes has room for the longest text in one piece, as TakeInOnePiece requires.
const DWORD kTextShift = 16;    // bytes of texts to a chunk
const DWORD kFirstSlots = 16;

// Every table of the gathering is allocated here: zeroed, or null when
// memory is refused.
template <typename T>
std::unique_ptr<T[]> NewTable(DWORD count) {
  // A count of 0 still allocates one element, so null means refused memory and nothing else. The
  // closing () zeroes the table.
  return std::unique_ptr<T[]>(new (std::nothrow) T[count ? count : 1]());
}

DWORD OffsetOf(const Gathering* gathering, const void* inListing) {
  // The pointer must lie within the Listing; adding the offset to listing gives it back.
  return static_cast<DWORD>(static_cast<const BYTE*>(inListing) - gathering->listing);
}

GatheredEdit* EditToFill(Gathering* gathering, DWORD index) {
  return reinterpret_cast<GatheredEdit*>(ChunkElement(&gathering->edits, index));
}

// FNV-1a over the bytes as written. Case and separators count, so two spellings of one path take
// two slots and meet only through the file's identity.
DWORD NameHash(const char* name, DWORD length) {
  DWORD hash = 2166136261u;
  for (DWORD i = 0; i < length; ++i) hash = (hash ^ static_cast<BYTE>(name[i])) * 16777619u;
  return hash;
}

// Stamps that IsSameFile takes for one file must hash alike, or that file could get two targets.
DWORD StampHash(const FileStamp* stamp) {
  return (stamp->volume * 31u + stamp->indexHigh) * 2654435761u + stamp->indexLow * 40503u;
}

template <typename Slot>
bool IsKnown(const Gathering* gathering, const Slot* slot) {
  // Zeroed slots have generation 0 and the gathering starts at 1, so a new table is free
  // throughout.
  return slot->generation == gathering->generation;
}

// The name's slot in `slots`: where it is known, or the free one it would
// take.
KnownName* NameSlotIn(const Gathering* gathering, KnownName* slots, DWORD count,
                      const char* name, DWORD length) {
  // The mask needs a count that is a power of two and not 0. With 16 slots it is 15, and a search
  // that starts at slot 15 goes on at slot 0. GrowTable keeps at least half the slots free, so the
  // loop ends.
  DWORD mask = count - 1;
  for (DWORD at = NameHash(name, length) & mask;; at = (at + 1) & mask) {
    KnownName* slot = &slots[at];
    if (!IsKnown(gathering, slot)) return slot;
    const char* known = reinterpret_cast<const char*>(gathering->listing + slot->name);
    if (slot->length == length && memcmp(known, name, length) == 0) return slot;
  }
}

KnownName* NameSlot(const Gathering* gathering, const char* name, DWORD length) {
  return NameSlotIn(gathering, gathering->names.get(), gathering->nameSlots, name, length);
}

// The identity's slot in `slots`: where it is known, or the free one it
// would take.
KnownFile* FileSlotIn(const Gathering* gathering, KnownFile* slots, DWORD count,
                      const FileStamp* stamp) {
  DWORD mask = count - 1;
  for (DWORD at = StampHash(stamp) & mask;; at = (at + 1) & mask) {
    KnownFile* slot = &slots[at];
    if (!IsKnown(gathering, slot)) return slot;
    // The slot holds no stamp of its own; the identity is read from its target, which must be
    // filled in before the slot counts as known.
    if (IsSameFile(&TargetAt(gathering, slot->target)->stamp, stamp)) return slot;
  }
}

KnownFile* FileSlot(const Gathering* gathering, const FileStamp* stamp) {
  return FileSlotIn(gathering, gathering->files.get(), gathering->fileSlots, stamp);
}

// Where a known slot goes in another table of `count` slots.
KnownName* SlotFor(const Gathering* gathering, KnownName* slots, DWORD count,
                   const KnownName& known) {
  const char* name = reinterpret_cast<const char*>(gathering->listing + known.name);
  // The grown table does not hold this name yet, so the search ends at a free slot.
  return NameSlotIn(gathering, slots, count, name, known.length);
}

KnownFile* SlotFor(const Gathering* gathering, KnownFile* slots, DWORD count,
                   const KnownFile& known) {
  return FileSlotIn(gathering, slots, count, &TargetAt(gathering, known.target)->stamp);
}

// The table with room for one more beside the `used` slots, at most half
// full: false when memory is refused.
template <typename Slot>
bool GrowTable(const Gathering* gathering, std::unique_ptr<Slot[]>* slots, DWORD* count,
               DWORD used) {
  // With 16 slots, 7 used ones leave the table as it is (2 * 8 = 16), while 8 used ones double it
  // to 32.
  if (2 * (used + 1) <= *count) return true;
  DWORD grownCount = *count ? 2 * *count : kFirstSlots;
  std::unique_ptr<Slot[]> grown = NewTable<Slot>(grownCount);
  if (!grown) return false;
  for (DWORD i = 0; i < *count; ++i) {
    const Slot& known = (*slots)[i];
    // Each slot is placed anew because the mask has changed. Slots of earlier generations are left
    // behind, and the old table stays in use until the new one is filled.
    if (IsKnown(gathering, &known)) *SlotFor(gathering, grown.get(), grownCount, known) = known;
  }
  *slots = static_cast<std::unique_ptr<Slot[]>&&>(grown);
  *count = grownCount;
  return true;
}

void KnowName(Gathering* gathering, const char* name, DWORD length, DWORD target) {
  KnownName* slot = NameSlot(gathering, name, length);
  // A name already known is written over and not counted again, so nameCount stays the number of
  // slots in use, by which GrowTable decides.
  if (!IsKnown(gathering, slot)) ++gathering->nameCount;
  *slot = KnownName{OffsetOf(gathering, name), length, target, gathering->generation};
}

DWORD NewTarget(Gathering* gathering, const FileStamp* stamp, const char* name, DWORD length) {
  // The count goes up without a check, so RoomForLine must have reserved the element.
  DWORD index = gathering->targets.count++;
  *TargetAt(gathering, index) =
      GatheredTarget{*stamp, OffsetOf(gathering, name), length, 0, 0, 0, INVALID_HANDLE_VALUE,
                     false, false};
  return index;
}

// A folder of the targets' names, numbered as first met.
struct FolderSlot {
  DWORD name;  // in the Listing
  DWORD length;
  DWORD number;  // 0: free
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The length of the folder part of a name: up to its last separator.
DWORD FolderLength(const char* name, DWORD length) {
  while (length > 0 && !IsSeparator(name[length - 1])) --length;
  // For "src\a.c" this is 4, separator included. A bare name gives 0, and such names share one
  // folder.
  return length;
}

// Folder names alike but for their separators, which name one folder.
BYTE Folded(char c) { return IsSeparator(c) ? '\\' : static_cast<BYTE>(c); }

DWORD FolderHash(const char* name, DWORD length) {
  DWORD hash = 2166136261u;
  // Hashes the folded bytes because SameFolder compares them folded: "a/" and "a\" must start at
  // the same slot to be found as one. Case is not folded.
  for (DWORD i = 0; i < length; ++i) hash = (hash ^ Folded(name[i])) * 16777619u;
  return hash;
}

bool SameFolder(const char* a, const char* b, DWORD length) {
  for (DWORD i = 0; i < length; ++i)
    if (Folded(a[i]) != Folded(b[i])) return false;
  return true;
}

// The number of the target's folder, counted from 1 as folders are met.
DWORD FolderNumber(const Gathering* gathering, FolderSlot* slots, DWORD mask, DWORD* folders,
                   const GatheredTarget* target) {
  const char* name = reinterpret_cast<const char*>(gathering->listing + target->name);
  DWORD length = FolderLength(name, target->nameLength);
  for (DWORD at = FolderHash(name, length) & mask;; at = (at + 1) & mask) {
    FolderSlot* slot = &slots[at];
    // Numbers start at 1, so 0 in the zeroed table marks a free slot. There are at least twice as
    // many slots as targets, so one is always found.
    if (slot->number == 0) {
      *slot = FolderSlot{target->name, length, ++*folders};
      return slot->number;
    }
    const char* known = reinterpret_cast<const char*>(gathering->listing + slot->name);
    if (slot->length == length && SameFolder(known, name, length)) return slot->number;
  }
}

DWORD SlotsFor(DWORD count) {
  // A count of 20 needs at least 40 slots and gets 64.
  DWORD slots = kFirstSlots;
  while (slots < 2 * count) slots *= 2;
  return slots;
}

// The targets by the folder their first name lies in (the folders in the
// order they are first met, the targets of one in gathering order): a
// batch's files then share few folders, each of which a batch flushes.
// In the order of the gathering where memory is refused.
void OrderTargets(Gathering* gathering) {
  DWORD count = gathering->targets.count;
  DWORD slotCount = SlotsFor(count);
  std::unique_ptr<FolderSlot[]> slots = NewTable<FolderSlot>(slotCount);
  std::unique_ptr<DWORD[]> folderOf = NewTable<DWORD>(count);
  // The highest index used is folders + 1, and there are at most as many folders as targets.
  std::unique_ptr<DWORD[]> starts = NewTable<DWORD>(count + 2);
  // Filled in before the check below, so that refused memory still leaves a usable order.
  for (DWORD i = 0; i < count; ++i) gathering->targetOrder[i] = i;
  if (!slots || !folderOf || !starts) return;
  DWORD folders = 0;
  for (DWORD i = 0; i < count; ++i) {
    const GatheredTarget* target = TargetAt(gathering, i);
    folderOf[i] = FolderNumber(gathering, slots.get(), slotCount - 1, &folders, target);
    // A counting sort: each folder's count is kept one place further on, so that the sums below
    // turn starts[f] into the first position of folder f. Targets in folders 1, 2, 1 give
    // starts[1] = 0 and starts[2] = 2, and the order 0, 2, 1.
    ++starts[folderOf[i] + 1];
  }
  for (DWORD folder = 1; folder <= folders; ++folder) starts[folder + 1] += starts[folder];
  // Going through the targets by rising index keeps those of one folder in gathering order.
  for (DWORD i = 0; i < count; ++i) gathering->targetOrder[starts[folderOf[i]]++] = i;
}

}  // namespace

void StartGathering(Gathering* gathering, const BYTE* listing, const GatheringLimits& limits) {
  gathering->limits = limits;
  gathering->listing = listing;
  gathering->exact = false;
  // The chunk arrays are overwritten, not freed, so a gathering used before must go through
  // ReleaseGathering first.
  gathering->targets = NewChunks(sizeof(GatheredTarget), kTargetShift);
  gathering->edits = NewChunks(sizeof(GatheredEdit), kEditShift);
  gathering->texts = NewChunks(1, kTextShift);
  gathering->generation = 1;
  gathering->names.reset();
  gathering->nameSlots = 0;
  gathering->nameCount = 0;
  gathering->files.reset();
  gathering->fileSlots = 0;
  gathering->heldCount = 0;
  gathering->returned = false;
  gathering->mostEdits = 0;
  gathering->mostWork = 0;
  DropOrder(gathering);
}

void ReleaseGathering(Gathering* gathering) {
  // The holds go first, because they are found through the targets freed next.
  LetGoOfHolds(gathering);
  ReleaseChunks(&gathering->targets);
  ReleaseChunks(&gathering->edits);
  ReleaseChunks(&gathering->texts);
  gathering->names.reset();
  gathering->files.reset();
  DropOrder(gathering);
}

void EmptyGathering(Gathering* gathering) {
  // A hold still kept here would be lost, since LetGoOfHolds looks only at targets below the
  // count.
  gathering->targets.count = 0;
  gathering->edits.count = 0;
  gathering->texts.count = 0;
  gathering->nameCount = 0;
  gathering->returned = false;
  gathering->mostEdits = 0;
  gathering->mostWork = 0;
  ++gathering->generation;
}

bool RoomForLine(Gathering* gathering, DWORD textLength, bool listed) {
  const Chunks* texts = &gathering->texts;
  // A text that does not fit behind the last one starts at the next chunk, so room is reserved
  // from there. With 70000 bytes in use that is 131072, whether or not the text turns out to need
  // it.
  DWORD nextChunk = ((texts->count >> texts->shift) + 1) << texts->shift;
  // When a later step is refused, the room already gained stays and no count has changed, so the
  // gathering remains usable. The table of files is measured by the targets, as each target takes
  // one slot in it.
  return ReserveChunks(&gathering->edits, gathering->edits.count + 1) &&
         ReserveChunks(&gathering->targets, gathering->targets.count + 1) &&
         (listed || ReserveChunks(&gathering->texts, nextChunk + textLength)) &&
         GrowTable(gathering, &gathering->names, &gathering->nameSlots, gathering->nameCount) &&
         GrowTable(gathering, &gathering->files, &gathering->fileSlots, gathering->targets.count);
}

DWORD KnownTarget(const Gathering* gathering, const char* name, DWORD length) {
  // Before the first RoomForLine there is no table, and a search would read through a null
  // pointer.
  if (gathering->nameSlots == 0) return kNoTarget;
  const KnownName* slot = NameSlot(gathering, name, length);
  return IsKnown(gathering, slot) ? slot->target : kNoTarget;
}

bool IsKnownFile(const Gathering* gathering, const FileStamp* stamp) {
  return gathering->fileSlots != 0 && IsKnown(gathering, FileSlot(gathering, stamp));
}

bool TargetsFull(const Gathering* gathering) {
  return gathering->targets.count == gathering->limits.targets;
}

DWORD TakeTargetOf(Gathering* gathering, const FileStamp* stamp, const char* name,
                   DWORD length) {
  // The slot pointer stays good through the whole function because no table grows here;
  // RoomForLine has done that beforehand.
  KnownFile* file = FileSlot(gathering, stamp);
  // The name is not compared, so a known file is marked as having several names even if this name
  // was known. KnownTarget is therefore to be asked first.
  if (IsKnown(gathering, file))
    TargetAt(gathering, file->target)->severalNames = true;
  else
    *file = KnownFile{NewTarget(gathering, stamp, name, length), gathering->generation};
  KnowName(gathering, name, length, file->target);
  return file->target;
}

void AddEdit(Gathering* gathering, DWORD index, const PatchLine* line, DWORD textLength,
             DWORD recordAt) {
  GatheredTarget* target = TargetAt(gathering, index);
  GatheredEdit* edit = EditToFill(gathering, gathering->edits.count++);
  edit->lineNumber = line->lineNumber;
  edit->name = OffsetOf(gathering, line->name);
  edit->nameLength = static_cast<WORD>(line->nameLength);
  edit->textLength = static_cast<WORD>(textLength);
  if (line->listed) {
    edit->text = OffsetOf(gathering, line->listed);
  } else {
    // The result needs no check, since RoomForLine reserved the space. The text has to lie in one
    // piece because TextOf gives a single pointer to it.
    edit->text = TakeInOnePiece(&gathering->texts, textLength);
    memcpy(ChunkElement(&gathering->texts, edit->text), line->text, textLength);
    edit->textLength |= kGatheredText;
  }
  edit->recordAt = recordAt;
  edit->target = index;
  // The count already includes this edit, so above 1 means that lastTarget was set by an earlier
  // one. Edits for targets A, B, A set returned at the third; A, A, B do not.
  bool another = gathering->edits.count > 1 && index != gathering->lastTarget;
  if (another && target->edits > 0) gathering->returned = true;
  gathering->lastTarget = index;
  ++target->edits;
  target->textBytes += textLength;
  DWORD work = target->textBytes + target->edits * (sizeof(LineEdit) + LineEditWorkBytes());
  // A target's work only grows while edits are gathered, so comparing the target just changed is
  // enough to keep the maximum right.
  if (work > gathering->mostWork) gathering->mostWork = work;
  if (target->edits > gathering->mostEdits) gathering->mostEdits = target->edits;
}

bool KeepHold(Gathering* gathering, DWORD index, HANDLE file) {
  GatheredTarget* target = TargetAt(gathering, index);
  if (target->held != INVALID_HANDLE_VALUE || HoldsFull(gathering)) return false;
  target->held = file;
  ++gathering->heldCount;
  return true;
}

bool HoldsFull(const Gathering* gathering) {
  return gathering->heldCount >= gathering->limits.held;
}

HANDLE TakeKeptHold(Gathering* gathering, GatheredTarget* target) {
  HANDLE file = target->held;
  if (file == INVALID_HANDLE_VALUE) return file;
  // The handle and heldCount change together, here as in KeepHold, so the count stays equal to the
  // number of targets holding a file.
  target->held = INVALID_HANDLE_VALUE;
  --gathering->heldCount;
  return file;
}

void LetGoOfHolds(Gathering* gathering) {
  // TakeKeptHold lowers heldCount, so the walk stops at the last hold and does not run through the
  // remaining targets.
  for (DWORD i = 0; gathering->heldCount > 0 && i < gathering->targets.count; ++i) {
    HANDLE file = TakeKeptHold(gathering, TargetAt(gathering, i));
    if (file != INVALID_HANDLE_VALUE) CloseFile(file);
  }
}

bool InTargetOrder(const Gathering* gathering) { return !gathering->returned; }

// Its tables (and the order its write will need), its texts, and what
// writing its most demanding target will take.
DWORD GatheringBytes(const Gathering* gathering) {
  // The chunked arrays count by what is in use, the hash tables by their slots, free ones
  // included. The DWORDs stand for order and targetOrder, which OrderEdits allocates later;
  // inOrder is covered by mostWork.
  return ChunksInUse(&gathering->targets) + ChunksInUse(&gathering->edits) +
         (gathering->edits.count + gathering->targets.count) * sizeof(DWORD) +
         ChunksInUse(&gathering->texts) +
         gathering->nameSlots * sizeof(KnownName) + gathering->fileSlots * sizeof(KnownFile) +
         gathering->mostWork;
}

bool EditsFull(const Gathering* gathering) {
  return gathering->edits.count >= gathering->limits.edits;
}

GatheredTarget* TargetAt(const Gathering* gathering, DWORD index) {
  return reinterpret_cast<GatheredTarget*>(ChunkElement(&gathering->targets, index));
}

const GatheredEdit* EditAt(const Gathering* gathering, DWORD index) {
  return reinterpret_cast<const GatheredEdit*>(ChunkElement(&gathering->edits, index));
}

const BYTE* TextOf(const Gathering* gathering, const GatheredEdit* edit) {
  if (edit->textLength & kGatheredText) return ChunkElement(&gathering->texts, edit->text);
  return gathering->listing + edit->text;
}

DWORD TextLengthOf(const GatheredEdit* edit) { return edit->textLength & ~kGatheredText; }

// By target, in Listing order within each, in one pass over the edits: the
// edits of a target lie all over the gathering.
bool OrderEdits(Gathering* gathering) {
  gathering->order = NewTable<DWORD>(gathering->edits.count);
  // One buffer serves the targets in turn, so it is as long as the largest number of edits any of
  // them has.
  gathering->inOrder = NewTable<LineEdit>(gathering->mostEdits);
  gathering->targetOrder = NewTable<DWORD>(gathering->targets.count);
  if (!gathering->order || !gathering->inOrder || !gathering->targetOrder) return false;
  OrderTargets(gathering);
  DWORD start = 0;
  for (DWORD i = 0; i < gathering->targets.count; ++i) {
    GatheredTarget* target = TargetAt(gathering, i);
    target->start = start;
    start += target->edits;
  }
  // Here start serves as the place for the target's next edit, and the loop after this moves it
  // back. Edits for targets 0, 1, 0 begin with starts 0 and 2 and give the order 0, 2, 1; the
  // starts end at 2 and 3, and less the 2 and 1 edits they are 0 and 2 again.
  for (DWORD i = 0; i < gathering->edits.count; ++i)
    gathering->order[TargetAt(gathering, EditAt(gathering, i)->target)->start++] = i;
  for (DWORD i = 0; i < gathering->targets.count; ++i) {
    GatheredTarget* target = TargetAt(gathering, i);
    target->start -= target->edits;
  }
  return true;
}

const LineEdit* EditsInOrder(Gathering* gathering, const GatheredTarget* target) {
  // Each call fills the same buffer, so the result of one call must be used up before the next.
  // OrderEdits must have succeeded first.
  for (DWORD i = 0; i < target->edits; ++i) {
    const GatheredEdit* edit = EditAt(gathering, gathering->order[target->start + i]);
    gathering->inOrder[i] = EditOfText(edit->lineNumber, TextOf(gathering, edit),
                                       TextLengthOf(edit), gathering->exact);
  }
  return gathering->inOrder.get();
}

DWORD TargetInOrder(const Gathering* gathering, DWORD position) {
  // Positions run below the number of targets that OrderEdits saw; a target added since then has
  // none.
  return gathering->targetOrder[position];
}

void DropOrder(Gathering* gathering) {
  // The targets keep their start values, which mean nothing until OrderEdits sets them again.
  gathering->targetOrder.reset();
  gathering->order.reset();
  gathering->inOrder.reset();
}
