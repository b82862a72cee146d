#include "tests/line_by_line_run.h"

#include "app/listing.h"
#include "app/records.h"
#include "app/replace_line.h"
#include "patchlib/files/file_io.h"
#include "patchlib/files/path_parts.h"
#include "patchlib/platform/host_paths.h"
#include "patchlib/platform/host_places.h"

#include <string.h>

namespace {

struct LineByLineRun {
  char listingPath[MAX_PATH];
  char listingDrive[_MAX_DRIVE];
  char listingDir[_MAX_DIR];
  PatchLine line;
  char targetName[MAX_PATH];
  char targetPath[MAX_PATH];
  RunLogs logs;
};

// The program's directory as the working directory where the host takes
// relative paths from there, the ResultLog beside the Listing; false when a
// path does not fit (the tool then does nothing).
bool StartUp(LineByLineRun* run, const char* programPath, const char* listingPath) {
  char drive[_MAX_DRIVE], dir[_MAX_DIR], folder[MAX_PATH], base[_MAX_FNAME];
  if (!SplitPath(programPath, drive, dir, nullptr, nullptr) ||
      !MakePath(folder, drive, dir, nullptr, nullptr))
    return false;
  if (TakesPathsFromProgramFolder()) SetWorkingDirectory(folder);
  if (!UnquoteArgument(listingPath, run->listingPath, sizeof run->listingPath) ||
      !SplitPath(run->listingPath, run->listingDrive, run->listingDir, base, nullptr))
    return false;
  char resultLogName[MAX_PATH] = "res_", resultLogPath[MAX_PATH];
  strcat(resultLogName, base);
  if (!MakePath(resultLogPath, run->listingDrive, run->listingDir, resultLogName, ".txt")) return false;
  SetResultLogPath(&run->logs, resultLogPath);
  SetListingPath(&run->logs, run->listingPath);
  return true;
}

void RecordMismatch(LineByLineRun* run, ListingCursor* cursor) {
  CopyLineText(cursor, run->line.text);
  AppendMismatchRecord(&run->logs, run->line.text);
  SkipMismatchLineEnd(cursor);
}

// A name with a drive, or a full path as the host writes one, stands as it
// is; any other is joined behind the Listing's drive and directory. A name
// that does not fit, or holds a NUL, is not read.
bool ResolveTarget(LineByLineRun* run) {
  const PatchLine& line = run->line;
  DWORD kept = line.nameLength < sizeof run->targetName ? line.nameLength : MAX_PATH - 1;
  memcpy(run->targetName, line.name, kept);
  run->targetName[kept] = '\0';
  const char* name = run->targetName;
  bool full = (name[0] != '\0' && name[1] == ':') || IsHostFullPath(name);
  bool whole = kept == line.nameLength && !memchr(line.name, 0, line.nameLength);
  if (whole && full) {
    strcpy(run->targetPath, name);
    return true;
  }
  if (whole && MakePath(run->targetPath, run->listingDrive, run->listingDir, name, nullptr)) return true;
  char directory[MAX_PATH] = "";
  if (!full) MakePath(directory, run->listingDrive, run->listingDir, nullptr, nullptr);
  AppendNotReadRecord(&run->logs, directory, line.name, line.nameLength);
  return false;
}

// One line; false when an empty name ends the run.
bool TakeLine(LineByLineRun* run, ListingCursor* cursor) {
  LineClass found = ClassifyLine(cursor);
  for (int gate = 0; gate < found.gatesPassed; ++gate) {
    AppendGateRecord(&run->logs, gate);
    if (gate == 1 && found.digitsEnded) AppendCharRecord(&run->logs, found.afterDigits);
  }
  if (!found.patchLine) {
    RecordMismatch(run, cursor);
    return true;
  }
  int taken = TakePatchLine(cursor, found.paren, &run->line);
  if (taken == kPatchLineEmptyName) return false;
  if (taken == kPatchLineNumberTooLarge) {
    RecordMismatch(run, cursor);
    return true;
  }
  if (ResolveTarget(run) && ReplaceLine(run->targetPath, run->line.lineNumber, run->line.text))
    AppendReplacedRecord(&run->logs, run->targetName, run->line.lineNumber, run->line.text);
  return true;
}

void RunListingAlone(LineByLineRun* run, const BYTE* listing, DWORD size) {
  char stateFolder[MAX_PATH];
  BOOL found = FindStateFolder("patchrun", stateFolder);
  SetTraceFolder(&run->logs, stateFolder, found ? ERROR_SUCCESS : GetLastError());
  ForgetLogStamps(&run->logs);
  GatherRecords(&run->logs, false);
  ListingCursor cursor = StartListing(listing, size);
  while (cursor.at < cursor.size && TakeLine(run, &cursor)) {
  }
  AppendCompletedRecord(&run->logs);
  FlushRunLogs(&run->logs);
}

}  // namespace

void RunLineByLine(const char* programPath, const char* listingPath) {
  LineByLineRun* run = new LineByLineRun;
  StartRunLogs(&run->logs, "");
  SetReplaceLineLogs(&run->logs);
  BYTE* listing = nullptr;
  DWORD size = StartUp(run, programPath, listingPath) ? ReadWholeFile(&listing, run->listingPath) : 0;
  if (size != 0) RunListingAlone(run, listing, size);
  delete[] listing;
  SetReplaceLineLogs(nullptr);
  ReleaseRunLogs(&run->logs);
  delete run;
}

int RunListing(RunMode mode, const char* programPath, const char* listingPath,
               const PatchRunHooks* hooks) {
  if (mode == kGroupedRun) return PatchRunWith(programPath, listingPath, hooks);
  RunLineByLine(programPath, listingPath);
  return 0;
}
