#include "app/records.h"

#include "app/telling.h"
#include "patchlib/files/file_io.h"
#include "patchlib/files/log_append.h"

#include <new>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

const char kTraceFile[] = "D.TXT";
const char kMismatchFormat[] =
    "\x8A\x59\x93\x96\x82\xB5\x82\xC8\x82\xA2\x8F\x91\x8E\xAE\"%s\"\r\n";
const size_t kNotReadFixed = 10;  // "not read " and LF
const size_t kRecordSize = 4096;
const size_t kRecordRoom = kRecordSize - 1;

enum StampState { kStampUnknown, kStampKnown };

// One log: its name, how a record reaches it, and what is held for it.
struct Log {
  const char* name;
  const char* told;  // what it is called when its records are lost
  int (*append)(const char* name, const char* text);
  char* held;      // the held records, NUL-terminated
  DWORD heldSize;
  DWORD heldRoom;
  bool touched;    // a record was held, maybe an empty one: the file is opened
  bool kept;       // a flush could not open the log: the next one is its last try
  StampState state;
  FileStamp stamp;
  bool lost;  // records of this run could not be written: said once
};

char resultLogPath[MAX_PATH];
Log resultLog = {resultLogPath, "ResultLog", AppendText, nullptr, 0, 0, false, false,
                 kStampUnknown, {}, false};
Log traceFile = {kTraceFile, "TraceFile", AppendLogText, nullptr, 0, 0, false, false,
                 kStampUnknown, {}, false};
Log* const kLogs[] = {&resultLog, &traceFile};
bool holding = false;

// The longest start of `text` (`length` bytes) of at most `room` bytes that
// does not end inside a double-byte character.
size_t FittingLength(const char* text, size_t length, size_t room) {
  size_t fits = 0;
  while (fits < length) {
    bool pair = _ismbblead(static_cast<unsigned char>(text[fits])) && fits + 1 < length;
    size_t next = fits + (pair ? 2 : 1);
    if (next > room) break;
    fits = next;
  }
  return fits;
}

// Records that could not be written, the open refused with `error`: said
// once per run and log, so that a run on a command line is not taken for a
// success (the targets may well be edited).
void TellLost(Log* log, DWORD error) {
  if (log->lost) return;
  log->lost = true;
  char what[32];
  snprintf(what, sizeof what, "cannot write the %s", log->told);
  TellSystemFailure(what, log->name, error, " (records of this run are lost)");
}

// Appends `text` to the log at once: 0, and that said, when it cannot be
// opened.
int AppendNow(Log* log, const char* text) {
  int appended = log->append(log->name, text);
  if (!appended) TellLost(log, GetLastError());
  return appended;
}

// Adds `record` to what is held for `log`. Where memory is refused the
// record is lost, as one whose log cannot be opened.
void Hold(Log* log, const char* record) {
  log->touched = true;
  DWORD length = static_cast<DWORD>(strlen(record));
  if (log->heldRoom - log->heldSize <= length) {
    DWORD room = log->heldRoom ? log->heldRoom : 4096;
    while (room - log->heldSize <= length) room *= 2;
    char* grown = new (std::nothrow) char[room];
    if (!grown) return;
    if (log->heldSize) memcpy(grown, log->held, log->heldSize);
    delete[] log->held;
    log->held = grown;
    log->heldRoom = room;
  }
  memcpy(log->held + log->heldSize, record, length + 1);
  log->heldSize += length;
}

// The record formatted by the printf rules: dropped (0) when it needs 4096
// bytes or more, else appended now or held.
int Emit(Log* log, const char* format, ...) PATCH_PRINTF(2, 3);
int Emit(Log* log, const char* format, ...) {
  char record[kRecordSize];
  va_list values;
  va_start(values, format);
  int length = vsnprintf(record, sizeof record, format, values);
  va_end(values);
  if (length < 0 || static_cast<size_t>(length) >= kRecordSize) return 0;
  if (!holding) return AppendNow(log, record);
  Hold(log, record);
  return 1;
}

void Empty(Log* log) {
  log->heldSize = 0;
  log->touched = false;
  log->kept = false;
}

// A batch whose log cannot be opened, even after the door's wait, stays
// held for one more flush; lost only when that one fails too, so that at
// most two batches' worth is ever held for a log that stays shut; the
// `last` flush keeps nothing. False when the batch was not written.
bool FlushLog(Log* log, bool last) {
  if (!log->touched) return true;
  if (log->append(log->name, log->heldSize ? log->held : "")) {
    Empty(log);
    return true;
  }
  if (log->kept || last) {
    TellLost(log, GetLastError());
    Empty(log);
  } else {
    log->kept = true;
  }
  return false;
}

// A log not known as a file that records are held for is made, so that it
// exists as it would without holding, while its records wait for their
// targets' writes; then it is looked at (by its name alone: the run leaves
// the LogDirectory empty). One that cannot be reached now stays unknown
// and is looked at again next time.
void SettleLog(Log* log) {
  if (log->state == kStampKnown) return;
  if (log->touched && !log->append(log->name, "")) return;
  if (StampFile(log->name, &log->stamp)) log->state = kStampKnown;
}

}  // namespace

void SetResultLogPath(const char* path) {
  size_t length = strnlen(path, sizeof resultLogPath - 1);
  memcpy(resultLogPath, path, length);
  resultLogPath[length] = '\0';
  ForgetLogStamps();
  for (Log* log : kLogs) log->lost = false;
}

// What a log still refuses when holding ends is lost: a record appended
// at once must not come before it.
void HoldRecords(bool held) {
  if (!held)
    for (Log* log : kLogs) FlushLog(log, true);
  holding = held;
}

void FlushRecords() {
  for (Log* log : kLogs) FlushLog(log, false);
}

DWORD HeldRecordBytes() { return resultLog.heldSize + traceFile.heldSize; }

DWORD HeldResultLogEnd() { return resultLog.heldSize; }

void DropHeldResultRecords(const RecordRange* ranges, DWORD count) {
  if (!resultLog.held) return;  // nothing was held: every range is empty
  DWORD kept = ranges[0].start;
  for (DWORD i = 0; i < count; ++i) {
    DWORD next = i + 1 < count ? ranges[i + 1].start : resultLog.heldSize;
    memmove(resultLog.held + kept, resultLog.held + ranges[i].end, next - ranges[i].end);
    kept += next - ranges[i].end;
  }
  resultLog.heldSize = kept;
  resultLog.held[kept] = '\0';
}

void SettleRunLogs() {
  for (Log* log : kLogs) SettleLog(log);
}

void FlushRunLogs() {
  for (Log* log : kLogs) FlushToDisk(log->name);
}

bool IsRunLog(const FileStamp* target) {
  for (Log* log : kLogs)
    if (log->state == kStampKnown && IsSameFile(&log->stamp, target)) return true;
  return false;
}

void ForgetLogStamps() {
  for (Log* log : kLogs) log->state = kStampUnknown;
}

int AppendMismatchRecord(const char* text) { return Emit(&resultLog, kMismatchFormat, text); }

int AppendNotReadRecord(const char* directory, const char* name, size_t nameLength) {
  size_t fixed = kNotReadFixed + strlen(directory);
  size_t room = fixed < kRecordRoom ? kRecordRoom - fixed : 0;
  int shown = static_cast<int>(FittingLength(name, nameLength, room));
  return Emit(&resultLog, "not read %s%.*s\n", directory, shown, name);
}

int AppendReplacedRecord(const char* name, LONG lineNumber, const char* text) {
  return Emit(&resultLog, "%s %d %s", name, static_cast<int>(lineNumber), text);
}

int AppendCompletedRecord() { return Emit(&resultLog, "%s", "Completed.\r\n"); }

int AppendGateRecord(int gate) { return Emit(&traceFile, "gate %d\r\n", gate); }

int AppendCharRecord(BYTE value) { return Emit(&traceFile, "%c", value); }
