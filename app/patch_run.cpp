#include "app/patch_run.h"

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

// A file named by PatchLines whose edits wait, in Listing order, until it
// is written once.
struct HeldTarget {
  HeldFile held;  // its stamp when first named; held from its read at the write
  char path[MAX_PATH];  // as the Listing named it first
  DWORD firstEdit, lastEdit;
  DWORD edits;
  DWORD textBytes;
  bool severalNames;  // reached by more than one name of the Listing
  bool written;  // its new contents are in place: its records stay
};

// One held PatchLine: its edit, its target and the target's next edit.
struct HeldEdit {
  LineEdit edit;
  DWORD target;
  DWORD next;
};

// A name, as a Listing wrote it, known to reach a held target: the same
// bytes reach the same file while nothing else changes the files. A slot
// of another window's generation is free.
struct KnownName {
  const char* name;  // in the Listing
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
// that reach them and their identities; ReplacedRecords lie in the held
// records, one range per edit.
struct HoldingWindow {
  HoldingLimits limits;
  HeldTarget* targets;
  DWORD targetCount;
  HeldEdit* edits;
  RecordRange* records;  // each edit's ReplacedRecord
  DWORD editCount;
  BYTE* texts;  // limits.bytes and room for one more text
  DWORD textBytes;
  DWORD generation;  // of the window: slots of others are free
  KnownName* names;
  DWORD nameSlots;  // a power of two, twice the names' limit
  DWORD nameCount;
  KnownFile* files;  // as many slots
  LineEdit* gathered;    // one target's edits in order, for its write
  RecordRange* dropped;  // the records of targets not written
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
  if (whole && full) {
    strcpy(run->targetPath, run->targetName);
    return true;
  }
  if (whole && MakePath(run->targetPath, run->listingDrive, run->listingDir, run->targetName,
                        nullptr))
    return true;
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

DWORD NameHash(const char* name, DWORD length) {
  DWORD hash = 2166136261u;
  for (DWORD i = 0; i < length; ++i) hash = (hash ^ static_cast<BYTE>(name[i])) * 16777619u;
  return hash;
}

// The name's slot: where it is known, or the free one it would take.
KnownName* NameSlot(HoldingWindow* window, const char* name, DWORD length) {
  DWORD mask = window->nameSlots - 1;
  for (DWORD at = NameHash(name, length) & mask;; at = (at + 1) & mask) {
    KnownName* slot = &window->names[at];
    if (slot->generation != window->generation) return slot;
    if (slot->length == length && memcmp(slot->name, name, length) == 0) return slot;
  }
}

bool IsKnown(const HoldingWindow* window, const KnownName* slot) {
  return slot->generation == window->generation;
}

DWORD NameLimit(const HoldingWindow* window) { return window->nameSlots / 2; }

void KnowName(HoldingWindow* window, const PatchLine* line, DWORD target) {
  KnownName* slot = NameSlot(window, line->name, line->nameLength);
  if (!IsKnown(window, slot)) ++window->nameCount;
  *slot = KnownName{line->name, line->nameLength, target, window->generation};
}

// The identity's slot among the targets' files: where it is known, or the
// free one it would take.
KnownFile* FileSlot(HoldingWindow* window, const FileStamp* stamp) {
  DWORD mask = window->nameSlots - 1;
  DWORD hash = (stamp->volume * 31u + stamp->indexHigh) * 2654435761u + stamp->indexLow * 40503u;
  for (DWORD at = hash & mask;; at = (at + 1) & mask) {
    KnownFile* slot = &window->files[at];
    if (slot->generation != window->generation) return slot;
    if (IsSameFile(&window->targets[slot->target].held.stamp, stamp)) return slot;
  }
}

// The target's edits, in Listing order, into `gathered`.
void GatherEdits(HoldingWindow* window, const HeldTarget* target) {
  DWORD count = 0;
  for (DWORD at = target->firstEdit; at != kNone; at = window->edits[at].next)
    window->gathered[count++] = window->edits[at].edit;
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
    HeldTarget* target = &window->targets[window->batchTargets[i]];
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
bool HoldForWrite(HoldingWindow* window, HeldTarget* target) {
  if (window->batch.count == 0) return HoldFile(target->path, &target->held);
  HoldOutcome outcome = HoldFileAtOnce(target->path, &target->held);
  if (outcome != kHoldBusy) return outcome == kHoldTaken;
  PutBatch(window);
  return HoldFile(target->path, &target->held);
}

// Names grouped as one file while it was `named` may no longer be: another
// program replaced it since, and its identity may now belong to a file of
// another name. Such a target is not written (no record claims it).
bool StillOneFile(HeldTarget* target, const FileStamp* named) {
  if (!target->severalNames || IsSameFile(named, &target->held.stamp)) return true;
  ReleaseHeldFile(&target->held);
  return false;
}

// The target's file held and read as it is now, its edits made on it and
// the new contents written beside it into the batch; on failure it is let
// go.
void PrepareTarget(PatchRunBuffers* run, DWORD index) {
  HoldingWindow* window = &run->window;
  HeldTarget* target = &window->targets[index];
  HeldFile* held = &target->held;
  GatherEdits(window, target);
  HeldContents contents;
  FileStamp named = held->stamp;
  bool read = HoldForWrite(window, target) && StillOneFile(target, &named) &&
              ReadWithRoom(held, target->textBytes, window->limits.leftInFile, &contents);
  if (run->hooks && run->hooks->beforeWrite) run->hooks->beforeWrite(target->path);
  bool added = read && AddEditsToBatch(&window->batch, held, &contents, window->gathered,
                                       target->edits);
  if (added) window->batchTargets[window->batch.count - 1] = index;
  ReleaseHeldFile(held);
}

// The records of every held target that could not be written, taken back.
void DropUnwrittenRecords(HoldingWindow* window) {
  DWORD count = 0;
  for (DWORD i = 0; i < window->editCount; ++i)
    if (!window->targets[window->edits[i].target].written)
      window->dropped[count++] = window->records[i];
  if (count) DropHeldResultRecords(window->dropped, count);
}

// Writes every held target once, in batches that share their flushes, and
// only then appends the held records: none claims a replacement that is not
// in its file. Holding starts again with nothing held.
void WriteHeldTargets(PatchRunBuffers* run) {
  HoldingWindow* window = &run->window;
  for (DWORD i = 0; i < window->targetCount; ++i) {
    PrepareTarget(run, i);
    if (window->batch.count == kBatchedReplacements) PutBatch(window);
  }
  PutBatch(window);
  DropUnwrittenRecords(window);
  FlushRecords();
  window->targetCount = 0;
  window->editCount = 0;
  window->textBytes = 0;
  window->nameCount = 0;
  ++window->generation;
}

// A target that is one of the run's own files: alone, with every record
// before it in its log, and its own at once.
void ReplaceRunFile(PatchRunBuffers* run) {
  WriteHeldTargets(run);
  HoldRecords(false);
  ReplaceAlone(run);
  HoldRecords(true);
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
  if (window->nameCount == NameLimit(window)) WriteHeldTargets(run);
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
    if (window->targetCount == window->limits.targets) {
      WriteHeldTargets(run);
      file = FileSlot(window, &held.stamp);
    }
    window->targets[window->targetCount] = HeldTarget{held, {}, kNone, kNone, 0, 0, false, false};
    strcpy(window->targets[window->targetCount].path, run->targetPath);
    *file = KnownFile{window->targetCount++, window->generation};
  } else {
    window->targets[file->target].severalNames = true;
  }
  KnowName(window, &run->line, file->target);
  return file->target;
}

void AddEdit(PatchRunBuffers* run, DWORD index) {
  HoldingWindow* window = &run->window;
  HeldTarget* target = &window->targets[index];
  BYTE* text = window->texts + window->textBytes;
  memcpy(text, run->line.text, run->textLength);
  window->textBytes += run->textLength;
  DWORD at = window->editCount++;
  window->edits[at] = HeldEdit{LineEdit{run->line.lineNumber, text, run->textLength}, index, kNone};
  if (target->edits == 0) target->firstEdit = at;
  else window->edits[target->lastEdit].next = at;
  target->lastEdit = at;
  ++target->edits;
  target->textBytes += run->textLength;
  window->records[at].start = HeldResultLogEnd();
  AppendReplacedRecord(run->targetName, run->line.lineNumber, run->line.text);
  window->records[at].end = HeldResultLogEnd();
}

bool IsLineByLine(const PatchRunBuffers* run) {
  return (run->hooks && run->hooks->mode == kPatchRunLineByLine) || !run->window.edits;
}

void ApplyPatchLine(PatchRunBuffers* run) {
  run->textLength = static_cast<DWORD>(strlen(run->line.text));
  if (!ResolveTarget(run)) return;
  if (IsLineByLine(run)) {
    ReplaceAlone(run);
    return;
  }
  HoldingWindow* window = &run->window;
  KnownName* known = NameSlot(window, run->line.name, run->line.nameLength);
  DWORD target = IsKnown(window, known) ? known->target : TakeTarget(run);
  if (target != kNone) AddEdit(run, target);
}

// What is held stays within the limits whatever the Listing holds: at the
// next line there is room for one more edit and its text.
void LimitHolding(PatchRunBuffers* run) {
  if (IsLineByLine(run)) return;
  const HoldingWindow* window = &run->window;
  DWORD bytes = window->limits.bytes;
  bool full = window->editCount == window->limits.edits || window->textBytes >= bytes ||
              HeldRecordBytes() >= bytes;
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

DWORD PowerOfTwoAbove(DWORD count) {
  DWORD power = 1;
  while (power <= count) power *= 2;
  return power;
}

bool AllocateWindow(HoldingWindow* window) {
  const HoldingLimits& limits = window->limits;
  window->targets = new (std::nothrow) HeldTarget[limits.targets];
  window->edits = new (std::nothrow) HeldEdit[limits.edits];
  window->records = new (std::nothrow) RecordRange[limits.edits];
  window->texts = new (std::nothrow) BYTE[limits.bytes + kTextBufferSize];
  window->generation = 1;
  window->nameSlots = PowerOfTwoAbove(4 * limits.targets - 1);
  window->names = new (std::nothrow) KnownName[window->nameSlots]();
  window->files = new (std::nothrow) KnownFile[window->nameSlots]();
  window->gathered = new (std::nothrow) LineEdit[limits.edits];
  window->dropped = new (std::nothrow) RecordRange[limits.edits];
  return window->targets && window->edits && window->records && window->texts &&
         window->names && window->files && window->gathered && window->dropped;
}

void ReleaseWindow(HoldingWindow* window) {
  delete[] window->targets;
  delete[] window->edits;
  delete[] window->records;
  delete[] window->texts;
  delete[] window->names;
  delete[] window->files;
  delete[] window->gathered;
  delete[] window->dropped;
  memset(window, 0, sizeof *window);
}

// Records are held in grouped runs; a line-by-line run appends each at once.
void StartHolding(PatchRunBuffers* run) {
  HoldingWindow* window = &run->window;
  memset(window, 0, sizeof *window);
  window->limits = run->hooks && run->hooks->limits ? *run->hooks->limits : kHoldingLimits;
  bool lineByLine = run->hooks && run->hooks->mode == kPatchRunLineByLine;
  if (!lineByLine && !AllocateWindow(window)) ReleaseWindow(window);
  run->listingStamped = StampFile(run->listingPath, &run->listingStamp);
  ForgetLogStamps();
  HoldRecords(!IsLineByLine(run));
}

void EndHolding(PatchRunBuffers* run) {
  WriteHeldTargets(run);
  AppendCompletedRecord();
  HoldRecords(false);
  FlushRunLogs();
  ReleaseWindow(&run->window);
}

}  // namespace

const HoldingLimits kHoldingLimits = {4096, 65536, 2u << 20, kLeftInFileBytes};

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
    StartHolding(run);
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
