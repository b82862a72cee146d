#include "app/patch_run.h"

#include "app/line_edits.h"
#include "app/listing.h"
#include "app/records.h"
#include "app/replace_line.h"
#include "patchlib/files/file_io.h"
#include "patchlib/files/file_stamp.h"
#include "patchlib/files/path_parts.h"
#include "patchlib/files/replace_file.h"
#include "patchlib/platform/host_paths.h"

#include <new>
#include <string.h>

namespace {

// What one group may hold before it is written: whatever the Listing, the
// run needs no more than its largest target twice, the Listing and these.
const DWORD kGroupEditLimit = 16384;
const DWORD kGroupTextLimit = 768 * 1024;
const DWORD kHeldRecordLimit = 512 * 1024;
// Records of this many written groups are appended together: what a kill
// between two appends can lose, and the opens of the logs it saves.
const DWORD kGroupsPerAppend = 16;
// The groups whose records are appended together are put in place
// together: one flush of their new contents, one of their folders.
static_assert(kGroupsPerAppend <= kBatchedReplacements, "a batch holds the groups of one append");

// Consecutive PatchLines that name one target by the same bytes: their
// edits are applied to one copy of the file, written once.
struct TargetGroup {
  bool open;
  const char* name;  // in the Listing
  DWORD nameLength;
  char path[MAX_PATH];  // the target as the Listing names it
  HeldFile held;        // from the read its edits go onto until it is written
  HeldContents contents;  // the file as read, with kGroupTextLimit bytes of room
  DWORD count;
  bool single;          // its one edit's text is more than one line
  LineEdit* edits;      // kGroupEditLimit of them
  RecordRange* records; // each edit's held ReplacedRecord
  BYTE* texts;          // the edits' texts, kGroupTextLimit bytes
  DWORD textsSize;
};

// A group whose new contents wait in the batch, with what it takes to
// write it again should a program without a lock change its file first.
struct PendingGroup {
  LineEdit* edits;
  BYTE* texts;
  RecordRange* records;
  DWORD count;
  DWORD textsSize;
};

// The working buffers of one run.
struct PatchRunBuffers {
  char listingPath[MAX_PATH];
  char listingDrive[_MAX_DRIVE];  // the Listing's, which relative target names are joined to
  char listingDir[_MAX_DIR];
  PatchLine line;
  char targetName[MAX_PATH];  // the line's name, as it wrote it
  char targetPath[MAX_PATH];  // the file it names
  bool listingStamped;
  FileStamp listingStamp;
  const PatchRunHooks* hooks;
  TargetGroup group;
  DWORD groupsHeld;  // written groups whose records are still held
  ReplacementBatch batch;  // their new contents, waiting to be put in place
  PendingGroup pending[kBatchedReplacements];
  DWORD pendingTextBytes;
};

void PutPendingInPlace(PatchRunBuffers* run);

// Records reach their logs only once every pending group is in place.
void AppendHeldRecords(PatchRunBuffers* run) {
  PutPendingInPlace(run);
  FlushRecords();
  run->groupsHeld = 0;
}

// Makes the program's directory the working directory and names the Listing
// and the ResultLog; false when a path does not fit its buffer, and then
// nothing may be read or written.
bool StartUp(PatchRunBuffers* run, const char* programPath, const char* tail) {
  char programDrive[_MAX_DRIVE], programDir[_MAX_DIR], programFolder[MAX_PATH];
  if (!SplitPath(programPath, programDrive, programDir, nullptr, nullptr)) return false;
  if (!MakePath(programFolder, programDrive, programDir, nullptr, nullptr)) return false;
  SetWorkingDirectory(programFolder);
  if (!UnquoteArgument(tail, run->listingPath, sizeof run->listingPath)) return false;
  char listingBase[_MAX_FNAME];
  if (!SplitPath(run->listingPath, run->listingDrive, run->listingDir, listingBase, nullptr))
    return false;
  char resultLogName[MAX_PATH] = "res_";
  strcat(resultLogName, listingBase);
  char resultLogPath[MAX_PATH];
  if (!MakePath(resultLogPath, run->listingDrive, run->listingDir, resultLogName, ".txt"))
    return false;
  SetResultLogPath(resultLogPath);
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

// The resolved PatchLine alone, as ReplaceLine does it.
void ReplaceAlone(PatchRunBuffers* run) {
  if (ReplaceLine(run->targetPath, run->line.lineNumber, run->line.text))
    AppendReplacedRecord(run->targetName, run->line.lineNumber, run->line.text);
}

// A target that is one of the run's own files: alone, with every record
// before it in its log, and its own at once.
void ReplaceRunFile(PatchRunBuffers* run) {
  AppendHeldRecords(run);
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

bool AllocateGroup(TargetGroup* group) {
  group->edits = new (std::nothrow) LineEdit[kGroupEditLimit];
  group->records = new (std::nothrow) RecordRange[kGroupEditLimit];
  group->texts = new (std::nothrow) BYTE[kGroupTextLimit];
  return group->edits && group->records && group->texts;
}

void ReleaseGroup(TargetGroup* group) {
  delete[] group->edits;
  delete[] group->records;
  delete[] group->texts;
  ReleaseContents(&group->contents);
}

// The group's held target read afresh, as its stamp now says.
bool ReadGroupTarget(TargetGroup* group) {
  ReleaseContents(&group->contents);
  return ReadWithRoom(&group->held, kGroupTextLimit, &group->contents);
}

// Holds the target: at once while pending groups hold files of their own,
// which may be this one by another name; those are put in place first when
// it is held.
bool HoldTarget(PatchRunBuffers* run, HeldFile* held) {
  if (run->batch.count == 0) return HoldFile(run->targetPath, held);
  HoldOutcome outcome = HoldFileAtOnce(run->targetPath, held);
  if (outcome != kHoldBusy) return outcome == kHoldTaken;
  AppendHeldRecords(run);
  return HoldFile(run->targetPath, held);
}

// Starts a group for the resolved PatchLine; false when the line was
// handled alone: its target cannot be read, or is one of the run's own.
bool OpenGroup(PatchRunBuffers* run) {
  TargetGroup* group = &run->group;
  // Settling may append what is held for a log not yet known.
  if (WouldSettlingAppend()) AppendHeldRecords(run);
  SettleRunLogs();
  bool held = HoldTarget(run, &group->held);
  bool own = held && IsRunFile(run, &group->held.stamp);
  bool read = held && !own && ReadGroupTarget(group);
  if (!read) ReleaseHeldFile(&group->held);
  if (own) ReplaceRunFile(run);
  if (!read && !own) AppendNotReadRecord("", run->targetPath, strlen(run->targetPath));
  if (!read) return false;
  group->open = true;
  group->name = run->line.name;
  group->nameLength = run->line.nameLength;
  strcpy(group->path, run->targetPath);
  return true;
}

bool JoinsGroup(const TargetGroup* group, const PatchLine* line, DWORD textLength) {
  return !group->single && line->nameLength == group->nameLength &&
         memcmp(line->name, group->name, line->nameLength) == 0 &&
         IsOneLine(reinterpret_cast<const BYTE*>(line->text), textLength) &&
         group->count < kGroupEditLimit && kGroupTextLimit - group->textsSize >= textLength;
}

void AddEdit(PatchRunBuffers* run, DWORD textLength) {
  TargetGroup* group = &run->group;
  BYTE* text = group->texts + group->textsSize;
  memcpy(text, run->line.text, textLength);
  group->textsSize += textLength;
  group->edits[group->count] = LineEdit{run->line.lineNumber, text, textLength};
  RecordRange* record = &group->records[group->count];
  record->start = HeldResultLogEnd();
  AppendReplacedRecord(run->targetName, run->line.lineNumber, run->line.text);
  record->end = HeldResultLogEnd();
  ++group->count;
  group->single = !IsOneLine(text, textLength);
}

// Just before the write: a target that another program changed since it
// was read, without opening it exclusively, is read afresh, so that the
// group's edits go onto its change. False when it can no longer be read.
bool TakeChanges(TargetGroup* group) {
  FileStamp now;
  if (!StampOpenFile(group->held.file, &now)) return false;
  if (IsUnchanged(&group->held.stamp, &now)) return true;
  group->held.stamp = now;
  return ReadGroupTarget(group);
}

void ReleasePending(PendingGroup* pending) {
  delete[] pending->edits;
  delete[] pending->texts;
  delete[] pending->records;
  memset(pending, 0, sizeof *pending);
}

// The group's edits and record ranges, copied for its pending write.
bool KeepEdits(const TargetGroup* group, PendingGroup* pending) {
  pending->count = group->count;
  pending->textsSize = group->textsSize;
  pending->edits = new (std::nothrow) LineEdit[group->count];
  pending->texts = new (std::nothrow) BYTE[group->textsSize ? group->textsSize : 1];
  pending->records = new (std::nothrow) RecordRange[group->count];
  if (!pending->edits || !pending->texts || !pending->records) return false;
  memcpy(pending->texts, group->texts, group->textsSize);
  memcpy(pending->records, group->records, group->count * sizeof *group->records);
  for (DWORD i = 0; i < group->count; ++i) {
    pending->edits[i] = group->edits[i];
    pending->edits[i].text = pending->texts + (group->edits[i].text - group->texts);
  }
  return true;
}

// The group's edits made on the held target, and the new contents written
// beside it into the batch; false when nothing could be written.
bool PrepareGroup(PatchRunBuffers* run) {
  TargetGroup* group = &run->group;
  if (!TakeChanges(group)) return false;
  PendingGroup* pending = &run->pending[run->batch.count];
  bool kept = KeepEdits(group, pending);
  if (kept && AddEditsToBatch(&run->batch, &group->held, &group->contents, group->edits,
                              group->count)) {
    run->pendingTextBytes += group->textsSize;
    return true;
  }
  ReleasePending(pending);
  return false;
}

// A pending group whose file a program without a lock changed before the
// move: its edits go onto the change, written alone.
bool WriteAgain(HeldFile* held, const PendingGroup* pending) {
  HeldContents contents;
  bool read = StampOpenFile(held->file, &held->stamp) &&
              ReadWithRoom(held, pending->textsSize, &contents);
  if (!read) {
    ReleaseHeldFile(held);
    return false;
  }
  return ReplaceWithEdits(held, &contents, pending->edits, pending->count, pending->textsSize);
}

// Every pending group put in place; one that could not be takes its
// ReplacedRecords back (the last first, so that earlier ranges stay true).
void PutPendingInPlace(PatchRunBuffers* run) {
  ReplacementBatch* batch = &run->batch;
  if (batch->count == 0) return;
  PutBatchInPlace(batch);
  for (DWORD i = 0; i < batch->count; ++i)
    if (batch->outcome[i] == kChangedMeanwhile)
      batch->outcome[i] = WriteAgain(&batch->held[i], &run->pending[i]) ? kReplaced : kReplaceFailed;
  for (DWORD i = batch->count; i-- > 0;) {
    if (batch->outcome[i] != kReplaced)
      DropHeldResultRecords(run->pending[i].records, run->pending[i].count);
    ReleasePending(&run->pending[i]);
  }
  batch->count = 0;
  run->pendingTextBytes = 0;
}

// Writes the group's target once, then its records: none of its lines
// claims a replacement that is not in the file.
void CloseGroup(PatchRunBuffers* run) {
  TargetGroup* group = &run->group;
  if (run->hooks && run->hooks->beforeGroupWrite) run->hooks->beforeGroupWrite(group->path);
  bool prepared = PrepareGroup(run);
  ReleaseHeldFile(&group->held);
  if (!prepared) DropHeldResultRecords(group->records, group->count);
  bool full = ++run->groupsHeld >= kGroupsPerAppend || run->pendingTextBytes >= kHeldRecordLimit;
  if (full) AppendHeldRecords(run);
  ReleaseContents(&group->contents);
  group->open = false;
  group->count = 0;
  group->textsSize = 0;
  group->single = false;
}

bool IsLineByLine(const PatchRunBuffers* run) {
  return (run->hooks && run->hooks->mode == kPatchRunLineByLine) || !run->group.edits;
}

void ApplyPatchLine(PatchRunBuffers* run) {
  TargetGroup* group = &run->group;
  DWORD textLength = static_cast<DWORD>(strlen(run->line.text));
  if (group->open && !JoinsGroup(group, &run->line, textLength)) CloseGroup(run);
  if (!ResolveTarget(run)) return;
  if (IsLineByLine(run)) {
    ReplaceAlone(run);
    return;
  }
  if (!group->open && !OpenGroup(run)) return;
  AddEdit(run, textLength);
}

// Held records stay within bounds whatever the Listing holds.
void LimitHeldRecords(PatchRunBuffers* run) {
  if (HeldRecordBytes() < kHeldRecordLimit) return;
  if (run->group.open) CloseGroup(run);
  AppendHeldRecords(run);
}

// One line of the Listing; false when an empty name ends the run.
bool ProcessLine(PatchRunBuffers* run, ListingCursor* cursor) {
  DWORD paren = 0;
  if (!ClassifyLine(cursor, &paren)) {
    RecordMismatch(run, cursor);
    LimitHeldRecords(run);
    return true;
  }
  int taken = TakePatchLine(cursor, paren, &run->line);
  if (taken == kPatchLineEmptyName) return false;
  if (taken == kPatchLineNumberTooLarge)
    RecordMismatch(run, cursor);
  else
    ApplyPatchLine(run);
  LimitHeldRecords(run);
  return true;
}

// Records are held in grouped runs; a line-by-line run appends each at once.
void StartGroups(PatchRunBuffers* run) {
  memset(&run->group, 0, sizeof run->group);
  memset(run->pending, 0, sizeof run->pending);
  run->batch.count = 0;
  run->pendingTextBytes = 0;
  run->groupsHeld = 0;
  bool lineByLine = run->hooks && run->hooks->mode == kPatchRunLineByLine;
  if (!lineByLine && !AllocateGroup(&run->group)) {
    ReleaseGroup(&run->group);
    memset(&run->group, 0, sizeof run->group);
  }
  run->listingStamped = StampFile(run->listingPath, &run->listingStamp);
  ForgetLogStamps();
  HoldRecords(!IsLineByLine(run));
}

void EndGroups(PatchRunBuffers* run) {
  if (run->group.open) CloseGroup(run);
  AppendHeldRecords(run);
  AppendCompletedRecord();
  HoldRecords(false);
  FlushRunLogs();
  ReleaseGroup(&run->group);
}

}  // namespace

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
  bool started = StartUp(run, programPath, tail ? tail : "");
  DWORD size = started ? ReadWholeFile(&listing, run->listingPath) : 0;
  if (size != 0) {
    StartGroups(run);
    ListingCursor cursor = StartListing(listing, size);
    while (cursor.at < cursor.size && ProcessLine(run, &cursor)) {
    }
    EndGroups(run);
  }
  delete[] listing;
  delete run;
  return 0;
}

int PatchRunAt(const char* programPath, const char* tail) {
  return PatchRunWith(programPath, tail, nullptr);
}

int PatchRun(HINSTANCE instance, const char* tail) {
  char programPath[MAX_PATH];
  DWORD length = GetModuleFileNameA(instance, programPath, sizeof programPath);
  if (length == 0 || length >= sizeof programPath) return 0;
  return PatchRunAt(programPath, tail);
}
