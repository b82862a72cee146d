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
// A gathered text's length (at most 8195 bytes) with this bit lies among the
// gathering's texts; without it, in the Listing.
const WORD kGatheredText = 0x8000;
const DWORD kTargetShift = 10;     // targets to a chunk
const DWORD kEditShift = 12;       // edits to a chunk
const DWORD kTextShift = 16;       // bytes of texts to a chunk
const DWORD kFirstSlots = 16;

// A file named by PatchLines whose edits wait, in Listing order, until it
// is written once.
struct GatheredTarget {
  FileStamp stamp;  // when first named
  DWORD name;       // where the Listing first names it
  DWORD nameLength;
  DWORD edits;
  DWORD start;  // where its edits begin in the gathering's order, once ordered
  DWORD textBytes;
  bool severalNames;  // reached by more than one name of the Listing
  bool written;  // its new contents are in place: its records stay
};

// One gathered PatchLine. Its name and text are where the Listing holds them
// (the text among the gathering's texts where the Listing does not hold it
// with CR LF behind it).
struct GatheredEdit {
  LONG lineNumber;
  DWORD text;
  DWORD name;
  DWORD recordAt;  // its ReplacedRecord's place among the gathered records, or kNoRecord
  DWORD target;
  WORD nameLength;
  WORD textLength;  // with kGatheredText where the text is the gathering's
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

// What the run gathers until it writes: the targets, their edits, the names
// that reach them and their identities; each edit's ReplacedRecord is made
// from it when the records are appended. Its tables grow as the Listing
// asks and keep their memory for the next gathering; what they hold, with the
// gathered records and what writing the most demanding target will take, is
// bound by limits.bytes.
struct Gathering {
  GatheringLimits limits;
  const BYTE* listing;
  Chunks targets;  // GatheredTarget
  Chunks edits;    // GatheredEdit
  Chunks texts;
  DWORD generation;  // of the gathering: slots of others are free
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
  Gathering gathering;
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

GatheredTarget* TargetAt(const Gathering* gathering, DWORD index) {
  return reinterpret_cast<GatheredTarget*>(ChunkElement(&gathering->targets, index));
}

GatheredEdit* EditAt(const Gathering* gathering, DWORD index) {
  return reinterpret_cast<GatheredEdit*>(ChunkElement(&gathering->edits, index));
}

const BYTE* TextOf(const Gathering* gathering, const GatheredEdit* edit) {
  if (edit->textLength & kGatheredText) return ChunkElement(&gathering->texts, edit->text);
  return gathering->listing + edit->text;
}

DWORD TextLengthOf(const GatheredEdit* edit) { return edit->textLength & ~kGatheredText; }

// The target's first name, as its path, into `path` (MAX_PATH bytes).
bool TargetPath(const PatchRunBuffers* run, const GatheredTarget* target, char* path) {
  char name[MAX_PATH];
  memcpy(name, run->gathering.listing + target->name, target->nameLength);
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

bool IsKnown(const Gathering* gathering, const KnownName* slot) {
  return slot->generation == gathering->generation;
}

// The name's slot in `slots`: where it is known, or the free one it would
// take.
KnownName* NameSlotIn(const Gathering* gathering, KnownName* slots, DWORD count,
                      const char* name, DWORD length) {
  DWORD mask = count - 1;
  for (DWORD at = NameHash(name, length) & mask;; at = (at + 1) & mask) {
    KnownName* slot = &slots[at];
    if (!IsKnown(gathering, slot)) return slot;
    const char* known = reinterpret_cast<const char*>(gathering->listing + slot->name);
    if (slot->length == length && memcmp(known, name, length) == 0) return slot;
  }
}

KnownName* NameSlot(Gathering* gathering, const char* name, DWORD length) {
  return NameSlotIn(gathering, gathering->names, gathering->nameSlots, name, length);
}

// The identity's slot in `slots`: where it is known, or the free one it
// would take.
KnownFile* FileSlotIn(const Gathering* gathering, KnownFile* slots, DWORD count,
                      const FileStamp* stamp) {
  DWORD mask = count - 1;
  for (DWORD at = StampHash(stamp) & mask;; at = (at + 1) & mask) {
    KnownFile* slot = &slots[at];
    if (slot->generation != gathering->generation) return slot;
    if (IsSameFile(&TargetAt(gathering, slot->target)->stamp, stamp)) return slot;
  }
}

KnownFile* FileSlot(Gathering* gathering, const FileStamp* stamp) {
  return FileSlotIn(gathering, gathering->files, gathering->fileSlots, stamp);
}

// Where a known slot goes in another table of `count` slots.
KnownName* SlotFor(const Gathering* gathering, KnownName* slots, DWORD count,
                   const KnownName& known) {
  const char* name = reinterpret_cast<const char*>(gathering->listing + known.name);
  return NameSlotIn(gathering, slots, count, name, known.length);
}

KnownFile* SlotFor(const Gathering* gathering, KnownFile* slots, DWORD count,
                   const KnownFile& known) {
  return FileSlotIn(gathering, slots, count, &TargetAt(gathering, known.target)->stamp);
}

// The table with room for one more beside the `used` slots, at most half
// full: false when memory is refused.
template <typename Slot>
bool GrowTable(const Gathering* gathering, Slot** slots, DWORD* count, DWORD used) {
  if (2 * (used + 1) <= *count) return true;
  DWORD grownCount = *count ? 2 * *count : kFirstSlots;
  Slot* grown = new (std::nothrow) Slot[grownCount]();
  if (!grown) return false;
  for (DWORD i = 0; i < *count; ++i) {
    const Slot& known = (*slots)[i];
    if (known.generation == gathering->generation) *SlotFor(gathering, grown, grownCount, known) = known;
  }
  delete[] *slots;
  *slots = grown;
  *count = grownCount;
  return true;
}

void KnowName(Gathering* gathering, const PatchLine* line, DWORD target) {
  KnownName* slot = NameSlot(gathering, line->name, line->nameLength);
  if (!IsKnown(gathering, slot)) ++gathering->nameCount;
  DWORD name = static_cast<DWORD>(reinterpret_cast<const BYTE*>(line->name) - gathering->listing);
  *slot = KnownName{name, line->nameLength, target, gathering->generation};
}

// The gathered edits in `order`, by target, in Listing order within each, in
// one pass over them: the edits of a target lie all over the gathering.
void OrderEdits(Gathering* gathering) {
  DWORD start = 0;
  for (DWORD i = 0; i < gathering->targets.count; ++i) {
    GatheredTarget* target = TargetAt(gathering, i);
    target->start = start;
    start += target->edits;
  }
  for (DWORD i = 0; i < gathering->edits.count; ++i)
    gathering->order[TargetAt(gathering, EditAt(gathering, i)->target)->start++] = i;
  for (DWORD i = 0; i < gathering->targets.count; ++i) {
    GatheredTarget* target = TargetAt(gathering, i);
    target->start -= target->edits;
  }
}

// The target's edits, in Listing order, into `gathered`.
void GatherEdits(Gathering* gathering, const GatheredTarget* target) {
  for (DWORD i = 0; i < target->edits; ++i) {
    const GatheredEdit* edit = EditAt(gathering, gathering->order[target->start + i]);
    gathering->gathered[i] = LineEdit{edit->lineNumber, TextOf(gathering, edit), TextLengthOf(edit)};
  }
}

// A gathered target whose file a program without a lock changed before the
// move: its edits go onto the change, written alone.
bool WriteAgain(Gathering* gathering, const GatheredTarget* target, HeldFile* held) {
  GatherEdits(gathering, target);
  HeldContents contents;
  bool read = StampOpenFile(held->file, &held->stamp) &&
              ReadWithRoom(held, target->textBytes, gathering->limits.leftInFile, &contents);
  if (!read) {
    ReleaseHeldFile(held);
    return false;
  }
  return ReplaceWithEdits(held, &contents, gathering->gathered, target->edits, target->textBytes);
}

// The batch's targets put in place.
void PutBatch(Gathering* gathering) {
  ReplacementBatch* batch = &gathering->batch;
  if (batch->count == 0) return;
  PutBatchInPlace(batch);
  for (DWORD i = 0; i < batch->count; ++i) {
    GatheredTarget* target = TargetAt(gathering, gathering->batchTargets[i]);
    ReplaceOutcome outcome = batch->outcome[i];
    if (outcome == kChangedMeanwhile)
      outcome = WriteAgain(gathering, target, &batch->held[i]) ? kReplaced : kReplaceFailed;
    target->written = outcome == kReplaced;
  }
  batch->count = 0;
}

// Holds the target for its write: at once while the batch holds files,
// which another run that holds this one may be waiting for; those are put
// in place first, and then the target is waited for.
bool HoldForWrite(Gathering* gathering, const char* path, HeldFile* held) {
  if (gathering->batch.count == 0) return HoldFile(path, held);
  HoldOutcome outcome = HoldFileAtOnce(path, held);
  if (outcome != kHoldBusy) return outcome == kHoldTaken;
  PutBatch(gathering);
  return HoldFile(path, held);
}

// Names grouped as one file while it was first named may no longer be:
// another program replaced it since, and its identity may now belong to a
// file of another name. Such a target is not written (no record claims it).
bool StillOneFile(const GatheredTarget* target, HeldFile* held) {
  if (!target->severalNames || IsSameFile(&target->stamp, &held->stamp)) return true;
  ReleaseHeldFile(held);
  return false;
}

// The target's file held and read as it is now, its edits made on it and
// the new contents written beside it into the batch; on failure it is let
// go.
void PrepareTarget(PatchRunBuffers* run, DWORD index) {
  Gathering* gathering = &run->gathering;
  const GatheredTarget* target = TargetAt(gathering, index);
  GatherEdits(gathering, target);
  char path[MAX_PATH];
  HeldFile held = {INVALID_HANDLE_VALUE, "", {}};
  HeldContents contents;
  bool read = TargetPath(run, target, path) && HoldForWrite(gathering, path, &held) &&
              StillOneFile(target, &held) &&
              ReadWithRoom(&held, target->textBytes, gathering->limits.leftInFile, &contents);
  if (run->hooks && run->hooks->beforeWrite) run->hooks->beforeWrite(path);
  bool added = read && AddEditsToBatch(&gathering->batch, &held, &contents, gathering->gathered,
                                       target->edits);
  if (added) gathering->batchTargets[gathering->batch.count - 1] = index;
  ReleaseHeldFile(&held);
}

// The gathered edits' ReplacedRecords, in Listing order, for the flush; those
// of a target that could not be written are taken back.
struct GatheredRecords {
  const Gathering* gathering;
  DWORD next;
};

bool NextRecord(void* context, LateRecord* record) {
  GatheredRecords* records = static_cast<GatheredRecords*>(context);
  const Gathering* gathering = records->gathering;
  while (records->next < gathering->edits.count) {
    const GatheredEdit* edit = EditAt(gathering, records->next++);
    if (edit->recordAt == kNoRecord || !TargetAt(gathering, edit->target)->written) continue;
    const char* name = reinterpret_cast<const char*>(gathering->listing + edit->name);
    *record = LateRecord{edit->recordAt, name, edit->nameLength, edit->lineNumber,
                         TextOf(gathering, edit), TextLengthOf(edit)};
    return true;
  }
  return false;
}

void EmptyGathering(Gathering* gathering) {
  gathering->targets.count = 0;
  gathering->edits.count = 0;
  gathering->texts.count = 0;
  gathering->nameCount = 0;
  gathering->mostEdits = 0;
  gathering->mostWork = 0;
  ++gathering->generation;
}

// Writes every gathered target once, in batches that share their flushes, and
// only then appends the gathered records: none claims a replacement that is not
// in its file. Holding starts again with nothing held.
void WriteGatheredTargets(PatchRunBuffers* run) {
  Gathering* gathering = &run->gathering;
  if (!run->grouped) return;
  gathering->order = new (std::nothrow) DWORD[gathering->edits.count ? gathering->edits.count : 1];
  gathering->gathered = new (std::nothrow) LineEdit[gathering->mostEdits ? gathering->mostEdits : 1];
  bool ready = gathering->order && gathering->gathered;
  if (ready) OrderEdits(gathering);
  for (DWORD i = 0; ready && i < gathering->targets.count; ++i) {
    PrepareTarget(run, i);
    if (gathering->batch.count == kBatchedReplacements) PutBatch(gathering);
  }
  PutBatch(gathering);
  delete[] gathering->order;
  delete[] gathering->gathered;
  gathering->order = nullptr;
  gathering->gathered = nullptr;
  GatheredRecords records = {gathering, 0};
  LateRecords late = {NextRecord, &records};
  FlushRecords(&late);
  EmptyGathering(gathering);
}

// The line alone, with every record before it in its log, and its own at
// once.
void TakeAlone(PatchRunBuffers* run) {
  WriteGatheredTargets(run);
  GatherRecords(false);
  ReplaceAlone(run);
  GatherRecords(true);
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
  Gathering* gathering = &run->gathering;
  SettleRunLogs();
  HeldFile held;
  bool taken = HoldFile(run->targetPath, &held);
  bool own = taken && IsRunFile(run, &held.stamp);
  bool readable =
      taken && !own && IsEditableSize(&held.stamp, run->textLength, gathering->limits.leftInFile);
  bool together = readable && ReplacementReachesEveryName(held.path, held.file);
  ReleaseHeldFile(&held);
  if (own) ReplaceRunFile(run);
  if (readable && !together) ReplaceAlone(run);
  if (!taken || (!own && !readable)) RecordNotRead(run);
  if (!together) return kNone;
  KnownFile* file = FileSlot(gathering, &held.stamp);
  if (file->generation != gathering->generation) {
    if (gathering->targets.count == gathering->limits.targets) {
      WriteGatheredTargets(run);
      file = FileSlot(gathering, &held.stamp);
    }
    DWORD name = static_cast<DWORD>(reinterpret_cast<const BYTE*>(run->line.name) - gathering->listing);
    DWORD index = gathering->targets.count++;
    *TargetAt(gathering, index) =
        GatheredTarget{held.stamp, name, run->line.nameLength, 0, 0, 0, false, false};
    *file = KnownFile{index, gathering->generation};
  } else {
    TargetAt(gathering, file->target)->severalNames = true;
  }
  KnowName(gathering, &run->line, file->target);
  return file->target;
}

// Room in every table for the line, whatever it turns out to need: false
// when memory is refused.
bool RoomForLine(Gathering* gathering, DWORD textLength, bool listed) {
  const Chunks* texts = &gathering->texts;
  DWORD nextChunk = ((texts->count >> texts->shift) + 1) << texts->shift;
  return ReserveChunks(&gathering->edits, gathering->edits.count + 1) &&
         ReserveChunks(&gathering->targets, gathering->targets.count + 1) &&
         (listed || ReserveChunks(&gathering->texts, nextChunk + textLength)) &&
         GrowTable(gathering, &gathering->names, &gathering->nameSlots, gathering->nameCount) &&
         GrowTable(gathering, &gathering->files, &gathering->fileSlots, gathering->targets.count);
}

// Room for the line, the gathered targets written first where memory is
// refused: false when even then there is none.
bool MakeRoom(PatchRunBuffers* run) {
  Gathering* gathering = &run->gathering;
  bool listed = run->line.listed != nullptr;
  if (RoomForLine(gathering, run->textLength, listed)) return true;
  if (gathering->edits.count == 0) return false;
  WriteGatheredTargets(run);
  return RoomForLine(gathering, run->textLength, listed);
}

void AddEdit(PatchRunBuffers* run, DWORD index) {
  Gathering* gathering = &run->gathering;
  const PatchLine& line = run->line;
  GatheredTarget* target = TargetAt(gathering, index);
  DWORD at = gathering->edits.count++;
  GatheredEdit* edit = EditAt(gathering, at);
  edit->lineNumber = line.lineNumber;
  edit->name = static_cast<DWORD>(reinterpret_cast<const BYTE*>(line.name) - gathering->listing);
  edit->nameLength = static_cast<WORD>(line.nameLength);
  edit->textLength = static_cast<WORD>(run->textLength);
  if (line.listed) {
    edit->text = static_cast<DWORD>(line.listed - gathering->listing);
  } else {
    edit->text = TakeInOnePiece(&gathering->texts, run->textLength);
    memcpy(ChunkElement(&gathering->texts, edit->text), line.text, run->textLength);
    edit->textLength |= kGatheredText;
  }
  edit->recordAt = GatherReplacedRecord(line.nameLength, line.lineNumber, run->textLength);
  edit->target = index;
  ++target->edits;
  target->textBytes += run->textLength;
  DWORD work = target->textBytes + target->edits * (sizeof(LineEdit) + LineEditWorkBytes());
  if (work > gathering->mostWork) gathering->mostWork = work;
  if (target->edits > gathering->mostEdits) gathering->mostEdits = target->edits;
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
  Gathering* gathering = &run->gathering;
  // A name seen before reaches the file it reached then.
  KnownName* known = NameSlot(gathering, run->line.name, run->line.nameLength);
  if (IsKnown(gathering, known)) {
    AddEdit(run, known->target);
    return;
  }
  if (!ResolveTarget(run)) return;
  DWORD target = TakeTarget(run);
  if (target != kNone) AddEdit(run, target);
}

// What the gathering holds: its tables (and the order its write will need),
// its texts, the gathered records, and what writing its most demanding target
// will take.
DWORD HeldBytes(const Gathering* gathering) {
  return ChunksInUse(&gathering->targets) + ChunksInUse(&gathering->edits) +
         gathering->edits.count * sizeof(DWORD) + ChunksInUse(&gathering->texts) + gathering->nameSlots * sizeof(KnownName) +
         gathering->fileSlots * sizeof(KnownFile) + gathering->mostWork + GatheredRecordBytes();
}

// What is gathered stays within the limits whatever the Listing holds.
void LimitGathering(PatchRunBuffers* run) {
  if (!run->grouped) return;
  const Gathering* gathering = &run->gathering;
  bool full = gathering->edits.count >= gathering->limits.edits ||
              HeldBytes(gathering) >= gathering->limits.bytes;
  if (full) WriteGatheredTargets(run);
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
    LimitGathering(run);
    return true;
  }
  int taken = TakePatchLine(cursor, found.paren, &run->line);
  if (taken == kPatchLineEmptyName) return false;
  if (taken == kPatchLineNumberTooLarge)
    RecordMismatch(run, cursor);
  else
    ApplyPatchLine(run);
  LimitGathering(run);
  return true;
}

void ReleaseGathering(Gathering* gathering) {
  ReleaseChunks(&gathering->targets);
  ReleaseChunks(&gathering->edits);
  ReleaseChunks(&gathering->texts);
  delete[] gathering->names;
  delete[] gathering->files;
}

// Records are gathered in grouped runs; a line-by-line run appends each at
// once. The tool's gathering may hold as much as its Listing takes.
void StartGathering(PatchRunBuffers* run, const BYTE* listing, DWORD size) {
  Gathering* gathering = &run->gathering;
  memset(gathering, 0, sizeof *gathering);
  gathering->limits = run->hooks && run->hooks->limits ? *run->hooks->limits : kGatheringLimits;
  if (!(run->hooks && run->hooks->limits) && size > gathering->limits.bytes)
    gathering->limits.bytes = size;
  gathering->listing = listing;
  gathering->targets = NewChunks(sizeof(GatheredTarget), kTargetShift);
  gathering->edits = NewChunks(sizeof(GatheredEdit), kEditShift);
  gathering->texts = NewChunks(1, kTextShift);
  gathering->generation = 1;
  run->grouped = !(run->hooks && run->hooks->mode == kPatchRunLineByLine);
  run->listingStamped = StampFile(run->listingPath, &run->listingStamp);
  ForgetLogStamps();
  GatherRecords(run->grouped);
}

void EndGathering(PatchRunBuffers* run) {
  WriteGatheredTargets(run);
  AppendCompletedRecord();
  GatherRecords(false);
  FlushRunLogs();
  ReleaseGathering(&run->gathering);
}

}  // namespace

const GatheringLimits kGatheringLimits = {0xFFFFFFFFu, 0xFFFFFFFFu, 4u << 20, kLeftInFileBytes};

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
    StartGathering(run, listing, size);
    ListingCursor cursor = StartListing(listing, size);
    while (cursor.at < cursor.size && ProcessLine(run, &cursor)) {
    }
    EndGathering(run);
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
