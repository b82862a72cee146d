#include "app/patch_run.h"
#include "app/patch_run_hooks.h"

#include "app/gathering.h"
#include "app/dry_run.h"
#include "app/line_edits.h"
#include "app/listing.h"
#include "app/options.h"
#include "app/records.h"
#include "app/replace_line.h"
#include "app/telling.h"
#include "app/undo.h"
#include "patchlib/files/file_io.h"
#include "patchlib/files/file_stamp.h"
#include "patchlib/files/path_parts.h"
#include "patchlib/files/replace_contents.h"
#include "patchlib/platform/command_line.h"
#include "patchlib/platform/host_places.h"
#include "patchlib/platform/host_paths.h"
#include "patchlib/platform/one_step_replace.h"
#include "patchlib/platform/open_files.h"

#include <new>
#include <stdio.h>
#include <string.h>

namespace {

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
  RunLogs logs;
  Gathering gathering;
  ReplacementBatch batch;
  DWORD batchTargets[kBatchedReplacements];  // the gathered target of each
  RunOptions options;
  UndoListing undo;
  bool undoBesideListing;  // its names may be the Listing's own
  DiffOutput diff;
  DWORD patchLines;  // taken from the Listing
  DWORD replaced;    // of them, written (in a dry run: shown)
  DWORD cut;         // of them, with a text cut at the limit
};

// Why a run could not start: a path that does not fit its buffer, and then
// nothing may be read or written.
enum StartOutcome { kStarted, kProgramPathTooLong, kListingPathTooLong, kResultLogPathTooLong };

// Where the host takes relative paths from the program's folder, makes it
// the working directory; names the Listing and the ResultLog.
StartOutcome StartUp(PatchRunBuffers* run, const char* programPath, const char* listing) {
  char programDrive[_MAX_DRIVE], programDir[_MAX_DIR], programFolder[MAX_PATH];
  if (!SplitPath(programPath, programDrive, programDir, nullptr, nullptr) ||
      !MakePath(programFolder, programDrive, programDir, nullptr, nullptr))
    return kProgramPathTooLong;
  if (TakesPathsFromProgramFolder()) SetWorkingDirectory(programFolder);
  char listingBase[_MAX_FNAME];
  if (!UnquoteArgument(listing, run->listingPath, sizeof run->listingPath) ||
      !SplitPath(run->listingPath, run->listingDrive, run->listingDir, listingBase, nullptr))
    return kListingPathTooLong;
  char resultLogName[MAX_PATH] = "res_";
  strcat(resultLogName, listingBase);
  char resultLogPath[MAX_PATH];
  if (!MakePath(resultLogPath, run->listingDrive, run->listingDir, resultLogName, ".txt"))
    return kResultLogPathTooLong;
  SetResultLogPath(&run->logs, resultLogPath);
  SetListingPath(&run->logs, run->listingPath);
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
// hold in memory, did nothing: 2, the exit status; an empty Listing is
// said too, with 0: there was nothing to do.
int TellWhyNothingRan(const char* listingPath) {
  if (listingPath[0] == '\0') {
    TellCommandLine("usage: patchrun [--exact] [--dry-run] [--undo FILE] LISTING");
    return 2;
  }
  const char what[] = "cannot read the Listing";
  HANDLE file = OpenForRead(listingPath);
  DWORD error = GetLastError();
  if (file == INVALID_HANDLE_VALUE) {
    TellSystemFailure(what, listingPath, error,
                      TakesPathsFromProgramFolder()
                          ? " (a relative path is taken from the program's directory)"
                          : " (a relative path is taken from the current directory)");
    return 2;
  }
  FileStamp stamp;
  bool stamped = StampOpenFile(file, &stamp);
  CloseFile(file);
  ULONGLONG size = stamped ? StampedSize(&stamp) : 0;
  if (size == 0) {
    TellFileFailure("nothing to do: the Listing", listingPath, "it is empty");
    return 0;
  }
  char reason[128];
  snprintf(reason, sizeof reason,
           size > 0xFFFFFFFFu ? "its %llu bytes are 4 GiB or more"
                              : "its %llu bytes do not fit in memory",
           static_cast<unsigned long long>(size));
  TellFileFailure(what, listingPath, reason);
  return 2;
}

const char kHelp[] =
    "usage: patchrun [--exact] [--dry-run] [--undo FILE] LISTING\n"
    "Writes each line NAME(NUMBER): TEXT of the file LISTING back as line NUMBER of\n"
    "the file NAME, and records every outcome in res_<LISTING's base name>.txt beside\n"
    "LISTING. Give LISTING as a full path: a relative one is taken from the program's\n"
    "directory (a Listing named like an option too: ./--help).\n"
    "  --exact      TEXT is every byte after \"):\"; a line keeps its own line end\n"
    "  --dry-run    write nothing; show what would change as a diff for patch -p1\n"
    "  --undo FILE  also write FILE (a new file): a Listing that, run with --exact,\n"
    "               gives back every line replaced\n"
    "  -h, --help   this text\n"
    "  --version    the version\n"
    "The rest is in README.md (share/doc/patchrun/ of the installation).\n";

void AnswerQuestion(RunQuestion question) {
  AnswerCommandLine(question == kAskedHelp ? kHelp : "patchrun " PATCHRUN_VERSION "\n");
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
  AppendMismatchRecord(&run->logs, run->line.text);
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
  AppendNotReadRecord(&run->logs, directory, line.name, line.nameLength);
  return false;
}

void RecordNotRead(PatchRunBuffers* run) {
  AppendNotReadRecord(&run->logs, "", run->targetPath, strlen(run->targetPath));
}

// The name a target's old lines go under in the undo Listing: its first
// name when the undo Listing is beside the Listing, else its full path
// (`full`, MAX_PATH bytes).
DWORD UndoName(const PatchRunBuffers* run, const char* name, DWORD nameLength, const char* path,
               char* full, const char** undoName) {
  *undoName = name;
  if (run->undoBesideListing) return nameLength;
  DWORD length = GetFullPathNameA(path, MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return nameLength;
  *undoName = full;
  return length;
}

void GatherUndo(PatchRunBuffers* run, const char* name, DWORD nameLength, const char* path,
                HeldFile* held, const HeldContents* contents, const LineEdit* edits, DWORD count) {
  if (run->undo.file == INVALID_HANDLE_VALUE) return;
  char full[MAX_PATH];
  const char* undoName = nullptr;
  DWORD undoLength = UndoName(run, name, nameLength, path, full, &undoName);
  // Slices as the edits read a target that stays in its file.
  DWORD sliceBytes = contents->leftInFile / 4;
  GatherOldLines(&run->undo, undoName, undoLength, held, contents->buffer, held->stamp.sizeLow,
                 sliceBytes, edits, count);
}

// A dry run's account of the held file with the edits made, as the diff of
// its contents: false when it cannot be read whole or memory is refused.
bool ShowEdits(PatchRunBuffers* run, const char* name, DWORD nameLength, HeldFile* held,
               DWORD room, const LineEdit* edits, DWORD count) {
  HeldContents contents;
  if (!ReadWithRoom(held, room, 0xFFFFFFFFu, &contents)) return false;
  DWORD size = held->stamp.sizeLow;
  BYTE* old = contents.buffer ? new (std::nothrow) BYTE[size] : nullptr;
  if (old) memcpy(old, contents.buffer, size);
  DWORD length = old ? ApplyLineEdits(contents.buffer, size, edits, count) : 0;
  if (length) WriteDiff(&run->diff, name, nameLength, old, size, contents.buffer, length);
  delete[] old;
  ReleaseContents(&contents);
  return length != 0;
}

// The resolved PatchLine alone, as ReplaceLine does it; in a dry run
// shown, and with an undo Listing its old line saved first.
void ReplaceAlone(PatchRunBuffers* run) {
  const PatchLine& line = run->line;
  bool exact = run->options.exact;
  LineEdit edit = EditOfText(line.lineNumber, reinterpret_cast<const BYTE*>(line.text),
                             run->textLength, exact);
  bool replaced = false;
  if (run->options.dryRun || run->undo.file != INVALID_HANDLE_VALUE) {
    HeldFile held = {INVALID_HANDLE_VALUE, "", {}, ""};
    bool read = HoldFile(run->targetPath, &held);
    const char* name = run->targetName;
    DWORD nameLength = static_cast<DWORD>(strlen(name));
    HeldContents none = {nullptr, kLeftInFileBytes};
    if (read && run->options.dryRun)
      replaced = ShowEdits(run, name, nameLength, &held, run->textLength, &edit, 1);
    else if (read && FirstAloneReplacement(&run->undo, &held, line.lineNumber))
      GatherUndo(run, name, nameLength, run->targetPath, &held, &none, &edit, 1);
    ReleaseHeldFile(&held);
    if (!read) RecordNotRead(run);
    if (!read || run->options.dryRun || !SaveUndo(&run->undo)) {
      run->replaced += replaced;
      return;
    }
  }
  if (!ReplaceLineLoggedTo(&run->logs, run->targetPath, line.lineNumber, line.text, exact))
    return;
  ++run->replaced;
  AppendReplacedRecord(&run->logs, run->targetName, line.lineNumber, line.text);
}

// The target's first name, as its path, into `path` (MAX_PATH bytes).
bool TargetPath(const PatchRunBuffers* run, const GatheredTarget* target, char* path) {
  char name[MAX_PATH];
  memcpy(name, run->gathering.listing + target->name, target->nameLength);
  name[target->nameLength] = '\0';
  return JoinTargetPath(run, name, path);
}

// A gathered target whose file a program without a lock changed before the
// move: its edits go onto the change, written alone.
bool WriteAgain(Gathering* gathering, const GatheredTarget* target, HeldFile* held) {
  const LineEdit* edits = EditsInOrder(gathering, target);
  HeldContents contents;
  bool read = StampOpenFile(held->file, &held->stamp) &&
              ReadWithRoom(held, target->textBytes, gathering->limits.leftInFile, &contents);
  if (!read) {
    ReleaseHeldFile(held);
    return false;
  }
  return ReplaceWithEdits(held, &contents, edits, target->edits, target->textBytes);
}

// The batch's targets put in place.
void PutBatch(PatchRunBuffers* run) {
  ReplacementBatch* batch = &run->batch;
  if (batch->count == 0) return;
  // The old lines are on the disk before any of their files changes.
  if (SaveUndo(&run->undo))
    PutBatchInPlace(batch);
  else
    DropBatch(batch);
  for (DWORD i = 0; i < batch->count; ++i) {
    GatheredTarget* target = TargetAt(&run->gathering, run->batchTargets[i]);
    ReplaceOutcome outcome = batch->outcome[i];
    if (outcome == kChangedMeanwhile)
      outcome = WriteAgain(&run->gathering, target, &batch->held[i]) ? kReplaced : kReplaceFailed;
    target->written = outcome == kReplaced;
    if (target->written) run->replaced += target->edits;
  }
  batch->count = 0;
  batch->bytes = 0;
}

// Holds the target for its write: at once while the run holds files (the
// batch's, and those of targets kept held since their check), which another
// run that holds this one may be waiting for; the batch is put in place
// first and the kept holds let go, and then the target is waited for.
bool HoldForWrite(PatchRunBuffers* run, const char* path, HeldFile* held) {
  if (run->batch.count == 0 && run->gathering.heldCount == 0) return HoldFile(path, held);
  HoldOutcome outcome = HoldFileAtOnce(path, held);
  if (outcome != kHoldBusy) return outcome == kHoldTaken;
  PutBatch(run);
  LetGoOfHolds(&run->gathering);
  return HoldFile(path, held);
}

// The target's file held for its write: as held since its check while its
// name still reaches it, else held anew by its name.
bool HoldTarget(PatchRunBuffers* run, GatheredTarget* target, const char* path, HeldFile* held) {
  HANDLE kept = TakeKeptHold(&run->gathering, target);
  if (kept != INVALID_HANDLE_VALUE && TakeUpHeldFile(kept, &target->stamp, path, held))
    return true;
  return HoldForWrite(run, path, held);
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
  GatheredTarget* target = TargetAt(gathering, index);
  const LineEdit* edits = EditsInOrder(gathering, target);
  char path[MAX_PATH];
  HeldFile held = {INVALID_HANDLE_VALUE, "", {}, ""};
  HeldContents contents;
  const char* name = reinterpret_cast<const char*>(gathering->listing + target->name);
  bool holding = TargetPath(run, target, path) && HoldTarget(run, target, path, &held) &&
                 StillOneFile(target, &held);
  if (holding && run->options.dryRun) {
    bool shown = ShowEdits(run, name, target->nameLength, &held, target->textBytes, edits,
                           target->edits);
    if (shown) run->replaced += target->edits;
    ReleaseHeldFile(&held);
    return;
  }
  bool read =
      holding && ReadWithRoom(&held, target->textBytes, gathering->limits.leftInFile, &contents);
  if (read) GatherUndo(run, name, target->nameLength, path, &held, &contents, edits, target->edits);
  if (run->hooks && run->hooks->beforeWrite) run->hooks->beforeWrite(path);
  bool added = read && AddEditsToBatch(&run->batch, &held, &contents, edits, target->edits);
  if (added) run->batchTargets[run->batch.count - 1] = index;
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

// Writes every gathered target once, in batches that share their flushes, and
// only then appends the gathered records: none claims a replacement that is not
// in its file. Gathering starts again with nothing gathered.
void WriteGatheredTargets(PatchRunBuffers* run) {
  Gathering* gathering = &run->gathering;
  bool ready = OrderEdits(gathering);
  for (DWORD i = 0; ready && i < gathering->targets.count; ++i) {
    PrepareTarget(run, TargetInOrder(gathering, i));
    if (BatchFull(&run->batch)) PutBatch(run);
  }
  PutBatch(run);
  LetGoOfHolds(gathering);
  DropOrder(gathering);
  GatheredRecords records = {gathering, 0};
  LateRecords late = {NextRecord, &records};
  FlushRecords(&run->logs, &late);
  EmptyGathering(gathering);
}

// The line alone, with every record before it in its log, and its own at
// once.
void TakeAlone(PatchRunBuffers* run) {
  WriteGatheredTargets(run);
  GatherRecords(&run->logs, false);
  ReplaceAlone(run);
  GatherRecords(&run->logs, true);
}

// A target that is one of the run's own files: alone, as the logs may
// change.
void ReplaceRunFile(PatchRunBuffers* run) {
  TakeAlone(run);
  ForgetLogStamps(&run->logs);
  run->listingStamped = StampFile(run->listingPath, &run->listingStamp);
}

bool IsRunFile(PatchRunBuffers* run, const FileStamp* stamp) {
  bool listing = run->listingStamped && IsSameFile(&run->listingStamp, stamp);
  return IsRunLog(&run->logs, stamp) || listing;
}

// What a line's file, not known yet, is to the run.
enum TargetKind {
  kNotReadTarget,  // it cannot be read
  kRunFileTarget,  // one of the run's own files
  kAloneTarget,    // a replacement would lose other names of it
  kGatheredTarget  // its edits are gathered with the others
};

TargetKind ClassifyTarget(PatchRunBuffers* run, const HeldFile* held) {
  if (IsRunFile(run, &held->stamp)) return kRunFileTarget;
  DWORD leftInFile = run->gathering.limits.leftInFile;
  if (!IsEditableSize(&held->stamp, run->textLength, leftInFile)) return kNotReadTarget;
  if (!ReplacementReachesEveryName(held->path, held->file)) return kAloneTarget;
  return kGatheredTarget;
}

// How the check of a line's file began.
enum CheckHold {
  kCheckHeld,       // held for it
  kCheckGathered,   // a file whose target the gathering holds: looked at
  kCheckFailed      // it cannot be held
};

// Holds the line's file for its check: at once while the gathering keeps
// files held, which another run may be waiting for. A file found busy may
// be one of those, reached by another name: a look tells. Where it is not,
// the gathered targets are written first, and then the file is waited for.
CheckHold HoldForCheck(PatchRunBuffers* run, HeldFile* held) {
  const char* path = run->targetPath;
  if (run->gathering.heldCount == 0) return HoldFile(path, held) ? kCheckHeld : kCheckFailed;
  HoldOutcome outcome = HoldFileAtOnce(path, held);
  if (outcome != kHoldBusy) return outcome == kHoldTaken ? kCheckHeld : kCheckFailed;
  if (LookAtFile(path, &held->stamp) && IsKnownFile(&run->gathering, &held->stamp))
    return kCheckGathered;
  WriteGatheredTargets(run);
  return HoldFile(path, held) ? kCheckHeld : kCheckFailed;
}

// A new target's place in the gathering. Where the gathering is full it is
// written first; so too where it keeps as many files held as it may and
// the Listing names its files one after another (as a search writes them):
// none of them will be named again, and the next ones are held from their
// check too. The check's hold is let go meanwhile.
bool MakeRoomForTarget(PatchRunBuffers* run, HeldFile* held) {
  const Gathering* gathering = &run->gathering;
  if (IsKnownFile(gathering, &held->stamp)) return true;
  bool full = TargetsFull(gathering) || (HoldsFull(gathering) && InTargetOrder(gathering));
  if (!full) return true;
  ReleaseHeldFile(held);
  WriteGatheredTargets(run);
  return false;
}

// The target for the line's name, not known yet: the file it reaches,
// named before by another name or new; kNoTarget when the line was taken
// otherwise: its file cannot be read, is one of the run's own, or would
// lose other names of it to a replacement. The file stays held from its
// check to its write where the gathering has room for that, else it is
// held again from its read at the write.
DWORD TakeTarget(PatchRunBuffers* run) {
  Gathering* gathering = &run->gathering;
  SettleRunLogs(&run->logs);
  HeldFile held;
  CheckHold hold = HoldForCheck(run, &held);
  const char* name = run->line.name;
  DWORD length = run->line.nameLength;
  if (hold == kCheckGathered) return TakeTargetOf(gathering, &held.stamp, name, length);
  TargetKind kind = hold == kCheckHeld ? ClassifyTarget(run, &held) : kNotReadTarget;
  if (kind != kGatheredTarget) ReleaseHeldFile(&held);
  switch (kind) {
    case kNotReadTarget:
      RecordNotRead(run);
      return kNoTarget;
    case kRunFileTarget:
      ReplaceRunFile(run);
      return kNoTarget;
    case kAloneTarget:
      ReplaceAlone(run);
      return kNoTarget;
    case kGatheredTarget:
      break;
  }
  bool keep = MakeRoomForTarget(run, &held);
  DWORD target = TakeTargetOf(gathering, &held.stamp, name, length);
  if (!keep || !KeepHold(gathering, target, held.file)) ReleaseHeldFile(&held);
  return target;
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

void GatherLine(PatchRunBuffers* run, DWORD target) {
  const PatchLine& line = run->line;
  DWORD recordAt =
      GatherReplacedRecord(&run->logs, line.nameLength, line.lineNumber, run->textLength);
  AddEdit(&run->gathering, target, &line, run->textLength, recordAt);
}

void ApplyPatchLine(PatchRunBuffers* run) {
  run->textLength = static_cast<DWORD>(strlen(run->line.text));
  ++run->patchLines;
  if (!MakeRoom(run)) {
    if (ResolveTarget(run)) TakeAlone(run);
    return;
  }
  // A name seen before reaches the file it reached then.
  DWORD known = KnownTarget(&run->gathering, run->line.name, run->line.nameLength);
  if (known != kNoTarget) {
    GatherLine(run, known);
    return;
  }
  if (!ResolveTarget(run)) return;
  DWORD target = TakeTarget(run);
  if (target != kNoTarget) GatherLine(run, target);
}

// What is gathered stays within the limits whatever the Listing holds.
void LimitGathering(PatchRunBuffers* run) {
  const Gathering* gathering = &run->gathering;
  DWORD bytes = GatheringBytes(gathering) + GatheredRecordBytes(&run->logs);
  bool full = EditsFull(gathering) || bytes >= gathering->limits.bytes;
  if (full) WriteGatheredTargets(run);
}

// The TraceFile's records of what the classification met, in its order.
void RecordClassification(PatchRunBuffers* run, const LineClass& found) {
  for (int gate = 0; gate < found.gatesPassed; ++gate) {
    AppendGateRecord(&run->logs, gate);
    if (gate == 1 && found.digitsEnded) AppendCharRecord(&run->logs, found.afterDigits);
  }
}

// One line of the Listing; false when an empty name ends the run.
bool ProcessLine(PatchRunBuffers* run, ListingCursor* cursor) {
  LineClass found = ClassifyLine(cursor);
  RecordClassification(run, found);
  if (!found.patchLine) {
    RecordMismatch(run, cursor);
    LimitGathering(run);
    return true;
  }
  int taken = TakePatchLine(cursor, found.paren, &run->line);
  if (taken == kPatchLineEmptyName) return false;
  if (taken == kPatchLineNumberTooLarge) {
    RecordMismatch(run, cursor);
  } else {
    run->cut += cursor->cut;
    ApplyPatchLine(run);
  }
  LimitGathering(run);
  return true;
}

// Records are gathered. The tool's gathering may hold as much as its Listing
// takes. The TraceFile's folder is found (and made) only here: a run that
// reads no Listing writes nothing.
void StartRun(PatchRunBuffers* run, const BYTE* listing, DWORD size) {
  char stateFolder[MAX_PATH];
  BOOL found = FindStateFolder("patchrun", stateFolder);
  SetTraceFolder(&run->logs, stateFolder, found ? ERROR_SUCCESS : GetLastError());
  bool ownLimits = run->hooks && run->hooks->limits;
  GatheringLimits limits = ownLimits ? *run->hooks->limits : kGatheringLimits;
  if (!ownLimits && size > limits.bytes) limits.bytes = size;
  // A quarter of what the process may open: a batch opens two files a
  // target beside them.
  DWORD held = MostOpenFiles() / 4;
  if (!ownLimits && held < limits.held) limits.held = held;
  StartGathering(&run->gathering, listing, limits);
  run->gathering.exact = run->options.exact;
  memset(&run->batch, 0, sizeof run->batch);
  run->listingStamped = StampFile(run->listingPath, &run->listingStamp);
  ForgetLogStamps(&run->logs);
  GatherRecords(&run->logs, true);
}

void EndRun(PatchRunBuffers* run) {
  WriteGatheredTargets(run);
  AppendCompletedRecord(&run->logs);
  GatherRecords(&run->logs, false);
  FlushRunLogs(&run->logs);
  ReleaseGathering(&run->gathering);
}

}  // namespace

// Held files: below what a process may open, and at most this many.
const GatheringLimits kGatheringLimits = {0xFFFFFFFFu, 0xFFFFFFFFu, 4u << 20, kLeftInFileBytes,
                                          512};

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

namespace {

// The file a dry run's diff goes to where no command line shows it: beside
// the Listing, "res_" + its base name + ".diff".
bool StartDryRun(PatchRunBuffers* run) {
  char base[_MAX_FNAME], name[MAX_PATH] = "res_", path[MAX_PATH];
  SplitPath(run->listingPath, nullptr, nullptr, base, nullptr);
  strcat(name, base);
  const char* asked = run->hooks ? run->hooks->diffPath : nullptr;
  size_t length = asked ? strlen(asked) : 0;
  if (asked && length < sizeof path) memcpy(path, asked, length + 1);
  bool named = asked ? length < sizeof path
                     : MakePath(path, run->listingDrive, run->listingDir, name, ".diff");
  if (named && StartDiff(&run->diff, path, asked != nullptr)) return true;
  TellFileFailure("cannot make the diff", path, "nothing was done");
  return false;
}

// Whether the undo Listing (its full path) lies in the Listing's folder, so
// that the names the Listing writes reach the same files from it.
bool UndoBesideListing(const char* undoFull, const PatchRunBuffers* run) {
  char undoDrive[_MAX_DRIVE], undoDir[_MAX_DIR], listingFull[MAX_PATH];
  char listingFolder[MAX_PATH], undoFolder[MAX_PATH];
  if (!SplitPath(undoFull, undoDrive, undoDir, nullptr, nullptr) ||
      !MakePath(undoFolder, undoDrive, undoDir, nullptr, nullptr) ||
      !MakePath(listingFolder, run->listingDrive, run->listingDir, nullptr, nullptr))
    return false;
  DWORD length = GetFullPathNameA(listingFolder[0] ? listingFolder : ".", sizeof listingFull,
                                  listingFull, nullptr);
  if (length == 0 || length >= sizeof listingFull) return false;
  return strcmp(undoFolder, listingFull) == 0 ||
         (strlen(undoFolder) == length + 1 && strncmp(undoFolder, listingFull, length) == 0);
}

// The one line a run that left PatchLines unreplaced, or cut their texts,
// says; the exit status: 1 when some PatchLine was not replaced.
int TellSummary(const PatchRunBuffers* run) {
  DWORD notReplaced = run->patchLines > run->replaced ? run->patchLines - run->replaced : 0;
  if (notReplaced == 0 && run->cut == 0) return 0;
  DWORD notRead = run->logs.notRead < notReplaced ? run->logs.notRead : notReplaced;
  char line[MAX_PATH + 512];
  int at = snprintf(line, sizeof line, "patchrun: ");
  if (notReplaced)
    at += snprintf(line + at, sizeof line - at,
                   "%lu of %lu PatchLines %s replaced (%lu not read, %lu not written); ",
                   static_cast<unsigned long>(notReplaced),
                   static_cast<unsigned long>(run->patchLines),
                   run->options.dryRun ? "would not be" : "were not",
                   static_cast<unsigned long>(notRead),
                   static_cast<unsigned long>(notReplaced - notRead));
  if (run->cut)
    at += snprintf(line + at, sizeof line - at, "%lu texts cut at %lu bytes; ",
                   static_cast<unsigned long>(run->cut), static_cast<unsigned long>(kTextLimit));
  if (run->options.dryRun)
    snprintf(line + at, sizeof line - at, "a dry run: nothing was written");
  else
    snprintf(line + at, sizeof line - at, "see %s", run->logs.resultLogPath);
  TellCommandLine(line);
  return notReplaced ? 1 : 0;
}

// The run itself, once the Listing is read: its exit status.
int RunListing(PatchRunBuffers* run, BYTE* listing, DWORD size) {
  StartRun(run, listing, size);
  ListingCursor cursor = StartListing(listing, size);
  cursor.exact = run->options.exact;
  while (cursor.at < cursor.size && ProcessLine(run, &cursor)) {
  }
  EndRun(run);
  return TellSummary(run);
}

// Everything before the Listing is read: false, said, when nothing may be.
bool Prepare(PatchRunBuffers* run, const char* programPath) {
  const RunOptions& options = run->options;
  bool undo = options.undoPath[0] && !options.dryRun;
  // FILE is taken from where the program was started, as a shell user means it.
  char undoFull[MAX_PATH] = "";
  DWORD undoLength =
      undo ? GetFullPathNameA(options.undoPath, sizeof undoFull, undoFull, nullptr) : 0;
  if (undoLength >= sizeof undoFull) undoFull[0] = '\0';
  if (undo && !StartUndo(&run->undo, options.undoPath)) {
    TellSystemFailure("cannot make the undo Listing", options.undoPath, GetLastError(),
                      " (it must be a new file); nothing was done");
    return false;
  }
  StartOutcome outcome = StartUp(run, programPath, options.listing);
  if (outcome != kStarted) {
    TellWhyNothingStarted(outcome, run, options.listing);
    return false;
  }
  run->undoBesideListing = undoFull[0] && UndoBesideListing(undoFull, run);
  if (options.dryRun) MuteRunLogs(&run->logs);
  return !options.dryRun || StartDryRun(run);
}

// Options that make no run: answered or refused. Its exit status, or -1
// when the run goes on.
int AnswerOptions(const char* tail, RunOptions* options) {
  const char* bad = tail;
  if (!ReadOptions(tail, AnswersCommandLineOptions(), options, &bad)) {
    char line[400];
    snprintf(line, sizeof line, "patchrun: bad option or --undo without FILE: %.*s\n%s",
             static_cast<int>(strcspn(bad, " ") < 200 ? strcspn(bad, " ") : 200), bad,
             "usage: patchrun [--exact] [--dry-run] [--undo FILE] LISTING");
    TellCommandLine(line);
    return 2;
  }
  if (options->question == kNoQuestion) return -1;
  AnswerQuestion(options->question);
  return 0;
}

}  // namespace

int PatchRunWith(const char* programPath, const char* tail, const PatchRunHooks* hooks) {
  PatchRunBuffers* run = new (std::nothrow) PatchRunBuffers;
  if (!run) return CommandLineExitCode(2);
  if (!tail) tail = "";
  int status = AnswerOptions(tail, &run->options);
  if (status >= 0) {
    delete run;
    return CommandLineExitCode(status);
  }
  run->hooks = hooks;
  run->undo = NoUndo();
  run->diff = DiffOutput{INVALID_HANDLE_VALUE, true};
  run->patchLines = run->replaced = run->cut = 0;
  StartRunLogs(&run->logs, "");
  BYTE* listing = nullptr;
  status = 2;
  if (Prepare(run, programPath)) {
    DWORD size = ReadWholeFile(&listing, run->listingPath);
    if (size == 0) status = TellWhyNothingRan(run->listingPath);
    if (size != 0) status = RunListing(run, listing, size);
  }
  delete[] listing;
  EndUndo(&run->undo);
  EndDiff(&run->diff);
  ReleaseRunLogs(&run->logs);
  delete run;
  return CommandLineExitCode(status);
}

int PatchRunAt(const char* programPath, const char* tail) {
  return PatchRunWith(programPath, tail, nullptr);
}

int PatchRun(HINSTANCE instance, const char* tail) {
  char programPath[MAX_PATH];
  DWORD length = GetModuleFileNameA(instance, programPath, sizeof programPath);
  if (length == 0) return CommandLineExitCode(2);
  if (length >= sizeof programPath) {
    TellWhyNothingStarted(kProgramPathTooLong, nullptr, tail);
    return CommandLineExitCode(2);
  }
  return PatchRunAt(programPath, tail);
}
