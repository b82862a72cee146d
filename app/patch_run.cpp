#include "app/patch_run.h"

#include "app/listing.h"
#include "app/records.h"
#include "app/replace_line.h"
#include "files/file_io.h"
#include "files/path_parts.h"
#include "platform/full_path.h"

#include <string.h>

namespace {

// The working buffers of one run.
struct PatchRunBuffers {
  char pathBuffer[MAX_PATH];
  char listingDrive[_MAX_DRIVE];
  char listingDir[_MAX_DIR];
  char listingBase[_MAX_FNAME];
  char nameBuffer[MAX_PATH];
  PatchLine line;
};

// Makes the program's directory the working directory and names the Listing
// and the ResultLog; false when a path does not fit its buffer, and then
// nothing may be read or written.
bool StartUp(PatchRunBuffers* run, const char* programPath, const char* tail) {
  if (!SplitPath(programPath, run->listingDrive, run->listingDir, nullptr, nullptr)) return false;
  if (!MakePath(run->pathBuffer, run->listingDrive, run->listingDir, nullptr, nullptr))
    return false;
  SetWorkingDirectory(run->pathBuffer);
  if (!UnquoteArgument(tail, run->pathBuffer, sizeof run->pathBuffer)) return false;
  if (!SplitPath(run->pathBuffer, run->listingDrive, run->listingDir, run->listingBase, nullptr))
    return false;
  strcpy(run->nameBuffer, "res_");
  strcat(run->nameBuffer, run->listingBase);
  char resultLogPath[MAX_PATH];
  if (!MakePath(resultLogPath, run->listingDrive, run->listingDir, run->nameBuffer, ".txt"))
    return false;
  SetResultLogPath(resultLogPath);
  return true;
}

void RecordMismatch(PatchRunBuffers* run, ListingCursor* cursor) {
  CopyLineText(cursor, run->line.text);
  AppendMismatchRecord(run->line.text);
  SkipMismatchLineEnd(cursor);
}

// The target's path in pathBuffer: the name as it stands when it is a full
// path, else joined behind the Listing's drive and directory. False, with
// the NotReadRecord written, when the name or the joined path does not fit
// or the name holds a NUL: cut, either would name another file.
bool ResolveTarget(PatchRunBuffers* run) {
  const PatchLine& line = run->line;
  DWORD kept = line.nameLength < sizeof run->nameBuffer ? line.nameLength : MAX_PATH - 1;
  memcpy(run->nameBuffer, line.name, kept);
  run->nameBuffer[kept] = '\0';
  bool full = IsFullPathName(run->nameBuffer);
  bool whole = kept == line.nameLength && !memchr(line.name, 0, line.nameLength);
  if (whole && full) {
    strcpy(run->pathBuffer, run->nameBuffer);
    return true;
  }
  if (whole && MakePath(run->pathBuffer, run->listingDrive, run->listingDir, run->nameBuffer,
                        nullptr))
    return true;
  char directory[MAX_PATH] = "";
  if (!full) MakePath(directory, run->listingDrive, run->listingDir, nullptr, nullptr);
  AppendNotReadRecord(directory, line.name, line.nameLength);
  return false;
}

void ApplyPatchLine(PatchRunBuffers* run) {
  if (!ResolveTarget(run)) return;
  if (ReplaceLine(run->pathBuffer, run->line.lineNumber, run->line.text))
    AppendReplacedRecord(run->nameBuffer, run->line.lineNumber, run->line.text);
}

// One line of the Listing; false when an empty name ends the run.
bool ProcessLine(PatchRunBuffers* run, ListingCursor* cursor) {
  DWORD paren = 0;
  if (!ClassifyLine(cursor, &paren)) {
    RecordMismatch(run, cursor);
    return true;
  }
  int taken = TakePatchLine(cursor, paren, &run->line);
  if (taken == kPatchLineEmptyName) return false;
  if (taken == kPatchLineNumberTooLarge)
    RecordMismatch(run, cursor);
  else
    ApplyPatchLine(run);
  return true;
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

int PatchRunAt(const char* programPath, const char* tail) {
  PatchRunBuffers run;
  if (!StartUp(&run, programPath, tail ? tail : "")) return 0;
  BYTE* listing = nullptr;
  DWORD size = ReadWholeFile(&listing, run.pathBuffer);
  if (size == 0) return 0;
  ListingCursor cursor = {listing, size, 0};
  while (cursor.at < cursor.size && ProcessLine(&run, &cursor)) {
  }
  AppendCompletedRecord();
  delete[] listing;
  return 0;
}

int PatchRun(HINSTANCE instance, const char* tail) {
  char programPath[MAX_PATH];
  DWORD length = GetModuleFileNameA(instance, programPath, sizeof programPath);
  if (length == 0 || length >= sizeof programPath) return 0;
  return PatchRunAt(programPath, tail);
}
