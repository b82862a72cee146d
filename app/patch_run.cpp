#include "app/patch_run.h"

#include "app/chunks.h"
#include "app/line_edits.h"
#include "app/listing.h"
#include "app/records.h"
#include "app/replace_line.h"
#include "app/telling.h"
#include "patchlib/files/file_io.h"
#include "patchlib/files/file_stamp.h"
#include "patchlib/files/path_parts.h"
#include "patchlib/files/replace_file.h"
#include "patchlib/platform/command_line.h"
#include "patchlib/platform/file_replacement.h"
#include "patchlib/platform/host_paths.h"

#include <new>
#include <stdio.h>
#include <string.h>

namespace {

const DWORD kNone = 0xFFFFFFFFu;
// A held text's length (at most 8195 bytes) with this bit lies among the
// window's texts; without it, in the Listing.
const WORD kHeldText = 0x8000;
const DWORD kTargetShift = 10;     // targets to a chunk
const DWORD kEditShift = 12;       // edits to a chunk
const DWORD kTextShift = 16;       // bytes of texts to a chunk
const DWORD kFirstSlots = 16;

// A file named by PatchLines whose edits wait, in Listing order, until it
// is written once.
struct HeldTarget {
  FileStamp stamp;  // when first named
  DWORD name;       // where the Listing first names it
  DWORD nameLength;
  DWORD edits;
  DWORD start;  // where its edits begin in the window's order, once ordered
  DWORD textBytes;
  bool severalNames;  // reached by more than one name of the Listing
  bool written;  // its new contents are in place: its records stay
};

// One held PatchLine. Its name and text are where the Listing holds them
// (the text among the window's texts where the Listing does not hold it
// with CR LF behind it).
struct HeldEdit {
  LONG lineNumber;
  DWORD text;
  DWORD name;
  DWORD recordAt;  // its ReplacedRecord's place among the held records, or kNoRecord
  DWORD target;
  WORD nameLength;
  WORD textLength;  // with kHeldText where the text is the window's
};

// A name, as a Listing wrote it, known to reach a held target: the same
// bytes reach the same file while nothing else changes the files. A slot
// of another window's generation is free.
struct KnownName {
  DWORD name;  // in the Listing
  DWORD length;
  DWORD target;
  DWORD generation;
};

// A file, by its identity, known as a held target.
struct KnownFile {
  DWORD target;
  DWORD generation;
};

// What the run holds until it writes: the targets, their edits, the names
// that reach them and their identities; each edit's ReplacedRecord is made
// from it when the records are appended. Its tables grow as the Listing
// asks and keep their memory for the next window; what they hold, with the
// held records and what writing the most demanding target will take, is
// bound by limits.bytes.
struct HoldingWindow {
  HoldingLimits limits;
  const BYTE* listing;
  Chunks targets;  // HeldTarget
  Chunks edits;    // HeldEdit
  Chunks texts;
  DWORD generation;  // of the window: slots of others are free
  KnownName* names;
  DWORD nameSlots;  // a power of two, at least twice the names
  DWORD nameCount;
  KnownFile* files;
  DWORD fileSlots;  // a power of two, at least twice the targets
  DWORD mostEdits;  // of one target
  DWORD mostWork;   // the memory that writing one target takes beside its contents
  DWORD* order;        // the edits by target, each target's in Listing order
  LineEdit* gathered;  // one target's edits in order, for its write
  ReplacementBatch batch;
  DWORD batchTargets[kBatchedReplacements];
};

// The working buffers of one run.
struct PatchRunBuffers {
  char listingPath[MAX_PATH];
  char listingDrive[_MAX_DRIVE];  // the Listing's, which relative target names are joined to
  char listingDir[_MAX_DIR];
  PatchLine line;
  DWORD textLength;
  char targetName[MAX_PATH];  // the line's name, as it wrote it
  char targetPath[MAX_PATH];  // the file it names
  bool listingStamped;
  FileStamp listingStamp;
  const PatchRunHooks* hooks;
  bool grouped;
  HoldingWindow window;
};

// Why a run could not start: a path that does not fit its buffer, and then
// nothing may be read or written.
enum StartOutcome { kStarted, kProgramPathTooLong, kListingPathTooLong, kResultLogPathTooLong };

// Makes the program's directory the working directory and names the Listing
// and the ResultLog.
StartOutcome StartUp(PatchRunBuffers* run, const char* programPath, const char* tail) {
  char programDrive[_MAX_DRIVE], programDir[_MAX_DIR], programFolder[MAX_PATH];
  if (!SplitPath(programPath, programDrive, programDir, nullptr, nullptr) ||
      !MakePath(programFolder, programDrive, programDir, nullptr, nullptr))
    return kProgramPathTooLong;
  SetWorkingDirectory(programFolder);
  char listingBase[_MAX_FNAME];
  if (!UnquoteArgument(tail, run->listingPath, sizeof run->listingPath) ||
      !SplitPath(run->listingPath, run->listingDrive, run->listingDir, listingBase, nullptr))
    return kListingPathTooLong;
  char resultLogName[MAX_PATH] = "res_";
  strcat(resultLogName, listingBase);
  char resultLogPath[MAX_PATH];
  if (!MakePath(resultLogPath, run->listingDrive, run->listingDir, resultLogName, ".txt"))
    return kResultLogPathTooLong;
  SetResultLogPath(resultLogPath);
  return kStarted;
}

void TellWhyNothingStarted(StartOutcome outcome, const PatchRunBuffers* run, const char* tail) {
  if (outcome == kProgramPathTooLong) {
    TellCommandLine("patchrun: nothing was done: the program's own path is over 259 bytes (or "
                    "its folder over 255); run it from a shorter path");
    return;
  }
  char line[1024];
  if (outcome == kListingPathTooLong) {
    snprintf(line, sizeof line,
             "patchrun: nothing was done: the Listing path is over 259 bytes (or its folder or "
             "name over 255): %.900s",
             tail);
  } else {
    char listingBase[_MAX_FNAME];
    SplitPath(run->listingPath, nullptr, nullptr, listingBase, nullptr);
    snprintf(line, sizeof line,
             "patchrun: nothing was done: the ResultLog path would be over 259 bytes: "
             "%s%sres_%s.txt",
             run->listingDrive, run->listingDir, listingBase);
  }
  TellCommandLine(line);
}

// Why a run that was asked nothing, or given a Listing it cannot open or
// hold in memory, did nothing; an empty Listing has nothing to say.
void TellWhyNothingRan(const char* listingPath) {
  if (listingPath[0] == '\0') {
    TellCommandLine("usage: patchrun LISTING");
    return;
  }
  const char what[] = "cannot read the Listing";
  HANDLE file = OpenForRead(listingPath);
  DWORD error = GetLastError();
  if (file == INVALID_HANDLE_VALUE) {
    TellSystemFailure(what, listingPath, error,
                      " (a relative path is taken from the program's directory)");
    return;
  }
  FileStamp stamp;
  bool stamped = StampOpenFile(file, &stamp);
  CloseFile(file);
  ULONGLONG size = stamped ? StampedSize(&stamp) : 0;
  if (size == 0) return;
  char reason[128];
  snprintf(reason, sizeof reason,
           size > 0xFFFFFFFFu ? "its %llu bytes are 4 GiB or more"
                              : "its %llu bytes do not fit in memory",
           static_cast<unsigned long long>(size));
  TellFileFailure(what, listingPath, reason);
}

const char kHelp[] =
    "usage: patchrun LISTING\n"
    "Writes each line NAME(NUMBER): TEXT of the file LISTING back as line NUMBER of\n"
    "the file NAME, and records every outcome in res_<LISTING's base name>.txt beside\n"
    "LISTING. Give LISTING as a full path: a relative one is taken from the program's\n"
    "directory (a Listing named like an option too: ./--help).\n"
    "  -h, --help  this text\n"
    "  --version   the version\n"
    "The rest is in README.md (share/doc/patchrun/ of the installation).\n";

// Where the command line holds options (on POSIX), --help, -h and
// --version are answered instead of being taken for a Listing's name; a
// Listing so named is reached as ./--help or by its full path.
bool AnswerQuestion(const char* tail) {
  if (!tail || !AnswersCommandLineOptions()) return false;
  if (strcmp(tail, "--help") == 0 || strcmp(tail, "-h") == 0) {
    AnswerCommandLine(kHelp);
    return true;
  }
  if (strcmp(tail, "--version") != 0) return false;
  AnswerCommandLine("patchrun " PATCHRUN_VERSION "\n");
  return true;
}

// A target name is a full path, used as it stands, when it has a drive (':'
// as its second byte), or when it is a full path as the host writes one (a
// POSIX path from '/'): joined behind the Listing's directory, such a name
// would name nothing. Any other name, one from '\' too, is joined.
bool IsFullTargetName(const char* name) {
  return (name[0] != '\0' && name[1] == ':') || IsHostFullPath(name);
}

void RecordMismatch(PatchRunBuffers* run, ListingCursor* cursor) {
  CopyLineText(cursor, run->line.text);
  AppendMismatchRecord(run->line.text);
  SkipMismatchLineEnd(cursor);
}

// `name` as a target's path into `path` (MAX_PATH bytes): as it stands
// when it is a full path, else joined behind the Listing's drive and
// directory; false when the joined path does not fit.
bool JoinTargetPath(const PatchRunBuffers* run, const char* name, char* path) {
  if (!IsFullTargetName(name))
    return MakePath(path, run->listingDrive, run->listingDir, name, nullptr);
  strcpy(path, name);
  return true;
}

// The target's path in targetPath: the name as it stands when it is a full
// path, else joined behind the Listing's drive and directory. False, with
// the NotReadRecord written, when the name or the joined path does not fit
// or the name holds a NUL: cut, either would name another file.
bool ResolveTarget(PatchRunBuffers* run) {
  const PatchLine& line = run->line;
  DWORD kept = line.nameLength < sizeof run->targetName ? line.nameLength : MAX_PATH - 1;
  memcpy(run->targetName, line.name, kept);
  run->targetName[kept] = '\0';
  bool full = IsFullTargetName(run->targetName);
  bool whole = kept == line.nameLength && !memchr(line.name, 0, line.nameLength);
  if (whole && JoinTargetPath(run, run->targetName, run->targetPath)) return true;
  char directory[MAX_PATH] = "";
  if (!full) MakePath(directory, run->listingDrive, run->listingDir, nullptr, nullptr);
  AppendNotReadRecord(directory, line.name, line.nameLength);
  return false;
}

void RecordNotRead(PatchRunBuffers* run) {
  AppendNotReadRecord("", run->targetPath, strlen(run->targetPath));
}

// The resolved PatchLine alone, as ReplaceLine does it.
void ReplaceAlone(PatchRunBuffers* run) {
  if (ReplaceLine(run->targetPath, run->line.lineNumber, run->line.text))
    AppendReplacedRecord(run->targetName, run->line.lineNumber, run->line.text);
}

HeldTarget* TargetAt(const HoldingWindow* window, DWORD index) {
  return reinterpret_cast<HeldTarget*>(ChunkElement(&window->targets, index));
}

HeldEdit* EditAt(const HoldingWindow* window, DWORD index) {
  return reinterpret_cast<HeldEdit*>(ChunkElement(&window->edits, index));
}

const BYTE* TextOf(const HoldingWindow* window, const HeldEdit* edit) {
  if (edit->textLength & kHeldText) return ChunkElement(&window->texts, edit->text);
  return window->listing + edit->text;
}

DWORD TextLengthOf(const HeldEdit* edit) { return edit->textLength & ~kHeldText; }

// The target's first name, as its path, into `path` (MAX_PATH bytes).
bool TargetPath(const PatchRunBuffers* run, const HeldTarget* target, char* path) {
  char name[MAX_PATH];
  memcpy(name, run->window.listing + target->name, target->nameLength);
  name[target->nameLength] = '\0';
  return JoinTargetPath(run, name, path);
}

DWORD NameHash(const char* name, DWORD length) {
  DWORD hash = 2166136261u;
  for (DWORD i = 0; i < length; ++i) hash = (hash ^ static_cast<BYTE>(name[i])) * 16777619u;
  return hash;
}

DWORD StampHash(const FileStamp* stamp) {
  return (stamp->volume * 31u + stamp->indexHigh) * 2654435761u + stamp->indexLow * 40503u;
}

bool IsKnown(const HoldingWindow* window, const KnownName* slot) {
  return slot->generation == window->generation;
}

// The name's slot in `slots`: where it is known, or the free one it would
// take.
KnownName* NameSlotIn(const HoldingWindow* window, KnownName* slots, DWORD count,
                      const char* name, DWORD length) {
  DWORD mask = count - 1;
  for (DWORD at = NameHash(name, length) & mask;; at = (at + 1) & mask) {
    KnownName* slot = &slots[at];
    if (!IsKnown(window, slot)) return slot;
    const char* known = reinterpret_cast<const char*>(window->listing + slot->name);
    if (slot->length == length && memcmp(known, name, length) == 0) return slot;
  }
}

KnownName* NameSlot(HoldingWindow* window, const char* name, DWORD length) {
  return NameSlotIn(window, window->names, window->nameSlots, name, length);
}

// The identity's slot in `slots`: where it is known, or the free one it
// would take.
KnownFile* FileSlotIn(const HoldingWindow* window, KnownFile* slots, DWORD count,
                      const FileStamp* stamp) {
  DWORD mask = count - 1;
  for (DWORD at = StampHash(stamp) & mask;; at = (at + 1) & mask) {
    KnownFile* slot = &slots[at];
    if (slot->generation != window->generation) return slot;
    if (IsSameFile(&TargetAt(window, slot->target)->stamp, stamp)) return slot;
  }
}

KnownFile* FileSlot(HoldingWindow* window, const FileStamp* stamp) {
  return FileSlotIn(window, window->files, window->fileSlots, stamp);
}

// Where a known slot goes in another table of `count` slots.
KnownName* SlotFor(const HoldingWindow* window, KnownName* slots, DWORD count,
                   const KnownName& known) {
  const char* name = reinterpret_cast<const char*>(window->listing + known.name);
  return NameSlotIn(window, slots, count, name, known.length);
}

KnownFile* SlotFor(const HoldingWindow* window, KnownFile* slots, DWORD count,
                   const KnownFile& known) {
  return FileSlotIn(window, slots, count, &TargetAt(window, known.target)->stamp);
}

// The table with room for one more beside the `used` slots, at most half
// full: false when memory is refused.
template <typename Slot>
bool GrowTable(const HoldingWindow* window, Slot** slots, DWORD* count, DWORD used) {
  if (2 * (used + 1) <= *count) return true;
  DWORD grownCount = *count ? 2 * *count : kFirstSlots;
  Slot* grown = new (std::nothrow) Slot[grownCount]();
  if (!grown) return false;
  for (DWORD i = 0; i < *count; ++i) {
    const Slot& known = (*slots)[i];
    if (known.generation == window->generation) *SlotFor(window, grown, grownCount, known) = known;
  }
  delete[] *slots;
  *slots = grown;
  *count = grownCount;
  return true;
}

void KnowName(HoldingWindow* window, const PatchLine* line, DWORD target) {
  KnownName* slot = NameSlot(window, line->name, line->nameLength);
  if (!IsKnown(window, slot)) ++window->nameCount;
  DWORD name = static_cast<DWORD>(reinterpret_cast<const BYTE*>(line->name) - window->listing);
  *slot = KnownName{name, line->nameLength, target, window->generation};
}

// The held edits in `order`, by target, in Listing order within each, in
// one pass over them: the edits of a target lie all over the window.
void OrderEdits(HoldingWindow* window) {
  DWORD start = 0;
  for (DWORD i = 0; i < window->targets.count; ++i) {
    HeldTarget* target = TargetAt(window, i);
    target->start = start;
    start += target->edits;
  }
  for (DWORD i = 0; i < window->edits.count; ++i)
    window->order[TargetAt(window, EditAt(window, i)->target)->start++] = i;
  for (DWORD i = 0; i < window->targets.count; ++i) {
    HeldTarget* target = TargetAt(window, i);
    target->start -= target->edits;
  }
}

// The target's edits, in Listing order, into `gathered`.
void GatherEdits(HoldingWindow* window, const HeldTarget* target) {
  for (DWORD i = 0; i < target->edits; ++i) {
    const HeldEdit* edit = EditAt(window, window->order[target->start + i]);
    window->gathered[i] = LineEdit{edit->lineNumber, TextOf(window, edit), TextLengthOf(edit)};
  }
}

// A held target whose file a program without a lock changed before the
// move: its edits go onto the change, written alone.
bool WriteAgain(HoldingWindow* window, const HeldTarget* target, HeldFile* held) {
  GatherEdits(window, target);
  HeldContents contents;
  bool read = StampOpenFile(held->file, &held->stamp) &&
              ReadWithRoom(held, target->textBytes, window->limits.leftInFile, &contents);
  if (!read) {
    ReleaseHeldFile(held);
    return false;
  }
  return ReplaceWithEdits(held, &contents, window->gathered, target->edits, target->textBytes);
}

// The batch's targets put in place.
void PutBatch(HoldingWindow* window) {
  ReplacementBatch* batch = &window->batch;
  if (batch->count == 0) return;
  PutBatchInPlace(batch);
  for (DWORD i = 0; i < batch->count; ++i) {
    HeldTarget* target = TargetAt(window, window->batchTargets[i]);
    ReplaceOutcome outcome = batch->outcome[i];
    if (outcome == kChangedMeanwhile)
      outcome = WriteAgain(window, target, &batch->held[i]) ? kReplaced : kReplaceFailed;
    target->written = outcome == kReplaced;
  }
  batch->count = 0;
}

// Holds the target for its write: at once while the batch holds files,
// which another run that holds this one may be waiting for; those are put
// in place first, and then the target is waited for.
bool HoldForWrite(HoldingWindow* window, const char* path, HeldFile* held) {
  if (window->batch.count == 0) return HoldFile(path, held);
  HoldOutcome outcome = HoldFileAtOnce(path, held);
  if (outcome != kHoldBusy) return outcome == kHoldTaken;
  PutBatch(window);
  return HoldFile(path, held);
}

// Names grouped as one file while it was first named may no longer be:
// another program replaced it since, and its identity may now belong to a
// file of another name. Such a target is not written (no record claims it).
bool StillOneFile(const HeldTarget* target, HeldFile* held) {
  if (!target->severalNames || IsSameFile(&target->stamp, &held->stamp)) return true;
  ReleaseHeldFile(held);
  return false;
}

// The target's file held and read as it is now, its edits made on it and
// the new contents written beside it into the batch; on failure it is let
// go.
void PrepareTarget(PatchRunBuffers* run, DWORD index) {
  HoldingWindow* window = &run->window;
  const HeldTarget* target = TargetAt(window, index);
  GatherEdits(window, target);
  char path[MAX_PATH];
  HeldFile held = {INVALID_HANDLE_VALUE, "", {}};
  HeldContents contents;
  bool read = TargetPath(run, target, path) && HoldForWrite(window, path, &held) &&
              StillOneFile(target, &held) &&
              ReadWithRoom(&held, target->textBytes, window->limits.leftInFile, &contents);
  if (run->hooks && run->hooks->beforeWrite) run->hooks->beforeWrite(path);
  bool added = read && AddEditsToBatch(&window->batch, &held, &contents, window->gathered,
                                       target->edits);
  if (added) window->batchTargets[window->batch.count - 1] = index;
  ReleaseHeldFile(&held);
}

// The held edits' ReplacedRecords, in Listing order, for the flush; those
// of a target that could not be written are taken back.
struct HeldRecords {
  const HoldingWindow* window;
  DWORD next;
};

bool NextRecord(void* context, LateRecord* record) {
  HeldRecords* records = static_cast<HeldRecords*>(context);
  const HoldingWindow* window = records->window;
  while (records->next < window->edits.count) {
    const HeldEdit* edit = EditAt(window, records->next++);
    if (edit->recordAt == kNoRecord || !TargetAt(window, edit->target)->written) continue;
    const char* name = reinterpret_cast<const char*>(window->listing + edit->name);
    *record = LateRecord{edit->recordAt, name, edit->nameLength, edit->lineNumber,
                         TextOf(window, edit), TextLengthOf(edit)};
    return true;
  }
  return false;
}

void EmptyWindow(HoldingWindow* window) {
  window->targets.count = 0;
  window->edits.count = 0;
  window->texts.count = 0;
  window->nameCount = 0;
  window->mostEdits = 0;
  window->mostWork = 0;
  ++window->generation;
}

// Writes every held target once, in batches that share their flushes, and
// only then appends the held records: none claims a replacement that is not
// in its file. Holding starts again with nothing held.
void WriteHeldTargets(PatchRunBuffers* run) {
  HoldingWindow* window = &run->window;
  if (!run->grouped) return;
  window->order = new (std::nothrow) DWORD[window->edits.count ? window->edits.count : 1];
  window->gathered = new (std::nothrow) LineEdit[window->mostEdits ? window->mostEdits : 1];
  bool ready = window->order && window->gathered;
  if (ready) OrderEdits(window);
  for (DWORD i = 0; ready && i < window->targets.count; ++i) {
    PrepareTarget(run, i);
    if (window->batch.count == kBatchedReplacements) PutBatch(window);
  }
  PutBatch(window);
  delete[] window->order;
  delete[] window->gathered;
  window->order = nullptr;
  window->gathered = nullptr;
  HeldRecords records = {window, 0};
  LateRecords late = {NextRecord, &records};
  FlushRecords(&late);
  EmptyWindow(window);
}

// The line alone, with every record before it in its log, and its own at
// once.
void TakeAlone(PatchRunBuffers* run) {
  WriteHeldTargets(run);
  HoldRecords(false);
  ReplaceAlone(run);
  HoldRecords(true);
}

// A target that is one of the run's own files: alone, as the logs may
// change.
void ReplaceRunFile(PatchRunBuffers* run) {
  TakeAlone(run);
  ForgetLogStamps();
  run->listingStamped = StampFile(run->listingPath, &run->listingStamp);
}

bool IsRunFile(PatchRunBuffers* run, const FileStamp* stamp) {
  bool listing = run->listingStamped && IsSameFile(&run->listingStamp, stamp);
  return IsRunLog(stamp) || listing;
}

// The target for the line's name, not known yet: the file it reaches,
// named before by another name or new; kNone when the line was taken
// otherwise: its file cannot be read, is one of the run's own, or would
// lose other names of it to a replacement. The file is looked at, held,
// and let go: it is held again from its read at the write.
DWORD TakeTarget(PatchRunBuffers* run) {
  HoldingWindow* window = &run->window;
  SettleRunLogs();
  HeldFile held;
  bool taken = HoldFile(run->targetPath, &held);
  bool own = taken && IsRunFile(run, &held.stamp);
  bool readable =
      taken && !own && IsEditableSize(&held.stamp, run->textLength, window->limits.leftInFile);
  bool together = readable && ReplacementReachesEveryName(held.path, held.file);
  ReleaseHeldFile(&held);
  if (own) ReplaceRunFile(run);
  if (readable && !together) ReplaceAlone(run);
  if (!taken || (!own && !readable)) RecordNotRead(run);
  if (!together) return kNone;
  KnownFile* file = FileSlot(window, &held.stamp);
  if (file->generation != window->generation) {
    if (window->targets.count == window->limits.targets) {
      WriteHeldTargets(run);
      file = FileSlot(window, &held.stamp);
    }
    DWORD name = static_cast<DWORD>(reinterpret_cast<const BYTE*>(run->line.name) - window->listing);
    DWORD index = window->targets.count++;
    *TargetAt(window, index) =
        HeldTarget{held.stamp, name, run->line.nameLength, 0, 0, 0, false, false};
    *file = KnownFile{index, window->generation};
  } else {
    TargetAt(window, file->target)->severalNames = true;
  }
  KnowName(window, &run->line, file->target);
  return file->target;
}

// Room in every table for the line, whatever it turns out to need: false
// when memory is refused.
bool RoomForLine(HoldingWindow* window, DWORD textLength, bool listed) {
  const Chunks* texts = &window->texts;
  DWORD nextChunk = ((texts->count >> texts->shift) + 1) << texts->shift;
  return ReserveChunks(&window->edits, window->edits.count + 1) &&
         ReserveChunks(&window->targets, window->targets.count + 1) &&
         (listed || ReserveChunks(&window->texts, nextChunk + textLength)) &&
         GrowTable(window, &window->names, &window->nameSlots, window->nameCount) &&
         GrowTable(window, &window->files, &window->fileSlots, window->targets.count);
}

// Room for the line, the held targets written first where memory is
// refused: false when even then there is none.
bool MakeRoom(PatchRunBuffers* run) {
  HoldingWindow* window = &run->window;
  bool listed = run->line.listed != nullptr;
  if (RoomForLine(window, run->textLength, listed)) return true;
  if (window->edits.count == 0) return false;
  WriteHeldTargets(run);
  return RoomForLine(window, run->textLength, listed);
}

void AddEdit(PatchRunBuffers* run, DWORD index) {
  HoldingWindow* window = &run->window;
  const PatchLine& line = run->line;
  HeldTarget* target = TargetAt(window, index);
  DWORD at = window->edits.count++;
  HeldEdit* edit = EditAt(window, at);
  edit->lineNumber = line.lineNumber;
  edit->name = static_cast<DWORD>(reinterpret_cast<const BYTE*>(line.name) - window->listing);
  edit->nameLength = static_cast<WORD>(line.nameLength);
  edit->textLength = static_cast<WORD>(run->textLength);
  if (line.listed) {
    edit->text = static_cast<DWORD>(line.listed - window->listing);
  } else {
    edit->text = TakeInOnePiece(&window->texts, run->textLength);
    memcpy(ChunkElement(&window->texts, edit->text), line.text, run->textLength);
    edit->textLength |= kHeldText;
  }
  edit->recordAt = HoldReplacedRecord(line.nameLength, line.lineNumber, run->textLength);
  edit->target = index;
  ++target->edits;
  target->textBytes += run->textLength;
  DWORD work = target->textBytes + target->edits * (sizeof(LineEdit) + LineEditWorkBytes());
  if (work > window->mostWork) window->mostWork = work;
  if (target->edits > window->mostEdits) window->mostEdits = target->edits;
}

void ApplyPatchLine(PatchRunBuffers* run) {
  run->textLength = static_cast<DWORD>(strlen(run->line.text));
  if (!run->grouped) {
    if (ResolveTarget(run)) ReplaceAlone(run);
    return;
  }
  if (!MakeRoom(run)) {
    if (ResolveTarget(run)) TakeAlone(run);
    return;
  }
  HoldingWindow* window = &run->window;
  // A name seen before reaches the file it reached then.
  KnownName* known = NameSlot(window, run->line.name, run->line.nameLength);
  if (IsKnown(window, known)) {
    AddEdit(run, known->target);
    return;
  }
  if (!ResolveTarget(run)) return;
  DWORD target = TakeTarget(run);
  if (target != kNone) AddEdit(run, target);
}

// What the window holds: its tables (and the order its write will need),
// its texts, the held records, and what writing its most demanding target
// will take.
DWORD HeldBytes(const HoldingWindow* window) {
  return ChunksInUse(&window->targets) + ChunksInUse(&window->edits) +
         window->edits.count * sizeof(DWORD) + ChunksInUse(&window->texts) + window->nameSlots * sizeof(KnownName) +
         window->fileSlots * sizeof(KnownFile) + window->mostWork + HeldRecordBytes();
}

// What is held stays within the limits whatever the Listing holds.
void LimitHolding(PatchRunBuffers* run) {
  if (!run->grouped) return;
  const HoldingWindow* window = &run->window;
  bool full = window->edits.count >= window->limits.edits ||
              HeldBytes(window) >= window->limits.bytes;
  if (full) WriteHeldTargets(run);
}

// One line of the Listing; false when an empty name ends the run.
// The TraceFile's records of what the classification met, in its order.
void RecordClassification(const LineClass& found) {
  for (int gate = 0; gate < found.gatesPassed; ++gate) {
    AppendGateRecord(gate);
    if (gate == 1 && found.digitsEnded) AppendCharRecord(found.afterDigits);
  }
}

bool ProcessLine(PatchRunBuffers* run, ListingCursor* cursor) {
  LineClass found = ClassifyLine(cursor);
  RecordClassification(found);
  if (!found.patchLine) {
    RecordMismatch(run, cursor);
    LimitHolding(run);
    return true;
  }
  int taken = TakePatchLine(cursor, found.paren, &run->line);
  if (taken == kPatchLineEmptyName) return false;
  if (taken == kPatchLineNumberTooLarge)
    RecordMismatch(run, cursor);
  else
    ApplyPatchLine(run);
  LimitHolding(run);
  return true;
}

void ReleaseWindow(HoldingWindow* window) {
  ReleaseChunks(&window->targets);
  ReleaseChunks(&window->edits);
  ReleaseChunks(&window->texts);
  delete[] window->names;
  delete[] window->files;
}

// Records are held in grouped runs; a line-by-line run appends each at
// once. The tool's window may hold as much as its Listing takes.
void StartHolding(PatchRunBuffers* run, const BYTE* listing, DWORD size) {
  HoldingWindow* window = &run->window;
  memset(window, 0, sizeof *window);
  window->limits = run->hooks && run->hooks->limits ? *run->hooks->limits : kHoldingLimits;
  if (!(run->hooks && run->hooks->limits) && size > window->limits.bytes)
    window->limits.bytes = size;
  window->listing = listing;
  window->targets = NewChunks(sizeof(HeldTarget), kTargetShift);
  window->edits = NewChunks(sizeof(HeldEdit), kEditShift);
  window->texts = NewChunks(1, kTextShift);
  window->generation = 1;
  run->grouped = !(run->hooks && run->hooks->mode == kPatchRunLineByLine);
  run->listingStamped = StampFile(run->listingPath, &run->listingStamp);
  ForgetLogStamps();
  HoldRecords(run->grouped);
}

void EndHolding(PatchRunBuffers* run) {
  WriteHeldTargets(run);
  AppendCompletedRecord();
  HoldRecords(false);
  FlushRunLogs();
  ReleaseWindow(&run->window);
}

}  // namespace

const HoldingLimits kHoldingLimits = {0xFFFFFFFFu, 0xFFFFFFFFu, 4u << 20, kLeftInFileBytes};

int UnquoteArgument(const char* source, char* destination, size_t size) {
  const char* start = source[0] == '"' ? source + 1 : source;
  const char* end = start;
  while (*end && !(source[0] == '"' && *end == '"')) ++end;
  size_t length = static_cast<size_t>(end - start);
  bool fits = length < size;
  if (fits) memcpy(destination, start, length);
  destination[fits ? length : 0] = '\0';
  return fits;
}

int PatchRunWith(const char* programPath, const char* tail, const PatchRunHooks* hooks) {
  PatchRunBuffers* run = new (std::nothrow) PatchRunBuffers;
  if (!run) return 0;
  run->hooks = hooks;
  BYTE* listing = nullptr;
  if (!tail) tail = "";
  StartOutcome outcome = StartUp(run, programPath, tail);
  bool started = outcome == kStarted;
  if (!started) TellWhyNothingStarted(outcome, run, tail);
  DWORD size = started ? ReadWholeFile(&listing, run->listingPath) : 0;
  if (started && size == 0) TellWhyNothingRan(run->listingPath);
  if (size != 0) {
    StartHolding(run, listing, size);
    ListingCursor cursor = StartListing(listing, size);
    while (cursor.at < cursor.size && ProcessLine(run, &cursor)) {
    }
    EndHolding(run);
  }
  delete[] listing;
  delete run;
  return 0;
}

int PatchRunAt(const char* programPath, const char* tail) {
  return PatchRunWith(programPath, tail, nullptr);
}

int PatchRun(HINSTANCE instance, const char* tail) {
  if (AnswerQuestion(tail)) return 0;
  char programPath[MAX_PATH];
  DWORD length = GetModuleFileNameA(instance, programPath, sizeof programPath);
  if (length == 0) return 0;
  if (length >= sizeof programPath) {
    TellWhyNothingStarted(kProgramPathTooLong, nullptr, tail);
    return 0;
  }
  return PatchRunAt(programPath, tail);
}
