#include "app/records.h"

#include "app/chunks.h"
#include "app/log_output.h"
#include "app/telling.h"
#include "patchlib/files/file_io.h"
#include "patchlib/files/log_append.h"

#include <initializer_list>
#include <string.h>

namespace {

const char kTraceFile[] = "D.TXT";
const char kMismatchMessage[] = "\x8A\x59\x93\x96\x82\xB5\x82\xC8\x82\xA2\x8F\x91\x8E\xAE";
const char kCompleted[] = "Completed.\r\n";
const size_t kNotReadFixed = 10;  // "not read " and LF
const size_t kRecordSize = 4096;
const size_t kRecordRoom = kRecordSize - 1;

// TraceFile records are gathered as one byte each, expanded when written: a
// gate's number, or kCharToken followed by the byte.
const int kTokenGates = 10;
const BYTE kCharToken = 10;

// A record as it is built: its bytes, NUL-terminated, while they fit
// 4096 bytes; `length` counts them all.
struct Record {
  char bytes[kRecordSize];
  size_t length;
};

void Begin(Record* record) {
  record->length = 0;
  record->bytes[0] = '\0';
}

void Add(Record* record, const void* bytes, size_t length) {
  if (record->length < kRecordSize && length < kRecordSize - record->length)
    memcpy(record->bytes + record->length, bytes, length);
  record->length += length;
  if (record->length < kRecordSize) record->bytes[record->length] = '\0';
}

void AddText(Record* record, const char* text) { Add(record, text, strlen(text)); }

// `value` in decimal, as "%d" writes it, into `digits` (12 bytes): its length.
size_t FormatNumber(LONG value, char* digits) {
  char reversed[12];
  size_t count = 0;
  unsigned long rest = value < 0 ? 0ul - static_cast<unsigned long>(value) : value;
  do {
    reversed[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest);
  size_t length = 0;
  if (value < 0) digits[length++] = '-';
  while (count) digits[length++] = reversed[--count];
  return length;
}

void AddNumber(Record* record, LONG value) {
  char digits[12];
  Add(record, digits, FormatNumber(value, digits));
}

// A ReplacedRecord: the name as the line wrote it, blank, the number, blank,
// the text (which ends in CR LF).
void MakeReplacedRecord(Record* record, const char* name, size_t nameLength, LONG lineNumber,
                        const void* text, size_t textLength) {
  Begin(record);
  Add(record, name, nameLength);
  Add(record, " ", 1);
  AddNumber(record, lineNumber);
  Add(record, " ", 1);
  Add(record, text, textLength);
}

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
void TellLost(RunLog* log, DWORD error) {
  if (log->lost) return;
  log->lost = true;
  char what[32];
  snprintf(what, sizeof what, "cannot write the %s", log->told);
  TellSystemFailure(what, log->name, error, " (records of this run are lost)");
}

HANDLE OpenRunLog(const RunLog* log, int* opened) {
  *opened = log->muted;
  if (log->muted) return INVALID_HANDLE_VALUE;
  if (log->shut == ERROR_SUCCESS) return OpenForAppendLike(log->name, log->model, opened);
  SetLastError(log->shut);
  return INVALID_HANDLE_VALUE;
}

int AppendToRunLog(const RunLog* log, const char* text) {
  if (log->muted) return 1;
  if (log->shut == ERROR_SUCCESS) return AppendTextLike(log->name, log->model, text);
  SetLastError(log->shut);
  return 0;
}

// Appends `text` to the log at once: 0, and that said, when it cannot be
// opened.
int AppendNow(RunLog* log, const char* text) {
  int appended = AppendToRunLog(log, text);
  if (!appended) TellLost(log, GetLastError());
  return appended;
}

// Adds `bytes` to what is gathered for `log` (tokens to a TraceFile's). Where
// memory is refused they are lost, as records whose log cannot be opened.
void GatherAsTheyAre(RunLog* log, const void* bytes, DWORD length) {
  log->touched = true;
  AppendToChunks(&log->gathered, bytes, length);
}

// A record's bytes gathered; a TraceFile's as one token for each.
void Gather(RunLog* log, const char* bytes, DWORD length) {
  if (!log->tokens) {
    GatherAsTheyAre(log, bytes, length);
    return;
  }
  log->touched = true;
  for (DWORD i = 0; i < length; ++i) {
    BYTE tokens[] = {kCharToken, static_cast<BYTE>(bytes[i])};
    AppendToChunks(&log->gathered, tokens, sizeof tokens);
  }
}

// The record, dropped (0) when it needs 4096 bytes or more, else appended
// now or gathered up to its first NUL.
int Emit(const RunLogs* logs, RunLog* log, const Record* record) {
  if (record->length >= kRecordSize) return 0;
  if (!logs->gathers) return AppendNow(log, record->bytes);
  Gather(log, record->bytes, static_cast<DWORD>(strlen(record->bytes)));
  return 1;
}

void Empty(RunLog* log) {
  log->gathered.count = 0;
  log->touched = false;
  log->kept = false;
}

// The gathered bytes from `from` up to `to`.
void PutGathered(LogOutput* output, const Chunks* gathered, DWORD from, DWORD to) {
  while (from < to) {
    DWORD piece = PieceLength(gathered, from, to - from);
    PutLogBytes(output, ChunkElement(gathered, from), piece);
    from += piece;
  }
}

void PutLate(LogOutput* output, const LateRecord& late) {
  Record record;
  MakeReplacedRecord(&record, late.name, late.nameLength, late.lineNumber, late.text,
                     late.textLength);
  PutLogBytes(output, record.bytes, static_cast<DWORD>(record.length));
}

// The ResultLog's gathered bytes with the late records in their places.
void PutResults(LogOutput* output, const Chunks* gathered, const LateRecords* late) {
  DWORD at = 0;
  LateRecord record;
  while (late && late->next(late->context, &record)) {
    PutGathered(output, gathered, at, record.at);
    PutLate(output, record);
    at = record.at;
  }
  PutGathered(output, gathered, at, gathered->count);
}

// The TraceFile's tokens as the records they stand for.
void PutTrace(LogOutput* output, const Chunks* gathered) {
  bool character = false;
  for (DWORD at = 0; at < gathered->count; ++at) {
    BYTE token = *ChunkElement(gathered, at);
    if (character) PutLogBytes(output, &token, 1);
    if (character || token == kCharToken) {
      character = !character;
      continue;
    }
    char gate[] = {'g', 'a', 't', 'e', ' ', static_cast<char>('0' + token), '\r', '\n'};
    PutLogBytes(output, gate, sizeof gate);
  }
}

void PutLog(LogOutput* output, const RunLog* log, const LateRecords* late) {
  if (log->tokens) PutTrace(output, &log->gathered);
  else PutResults(output, &log->gathered, late);
}

void CopyGathered(Chunks* into, const Chunks* gathered, DWORD from, DWORD to) {
  while (from < to) {
    DWORD piece = PieceLength(gathered, from, to - from);
    AppendToChunks(into, ChunkElement(gathered, from), piece);
    from += piece;
  }
}

// The late records made into gathered bytes, in their places, for a log that
// keeps its records for the next flush.
void KeepLate(RunLog* log, const LateRecords* late) {
  if (!late) return;
  Chunks merged = NewChunks(1, kGatheredChunkShift);
  DWORD at = 0;
  LateRecord record;
  while (late->next(late->context, &record)) {
    Record bytes;
    MakeReplacedRecord(&bytes, record.name, record.nameLength, record.lineNumber, record.text,
                       record.textLength);
    CopyGathered(&merged, &log->gathered, at, record.at);
    AppendToChunks(&merged, bytes.bytes, static_cast<DWORD>(bytes.length));
    at = record.at;
  }
  CopyGathered(&merged, &log->gathered, at, log->gathered.count);
  ReleaseChunks(&log->gathered);
  log->gathered = merged;
}

// A batch whose log cannot be opened, even after the door's wait, stays
// gathered for one more flush; lost only when that one fails too, so that at
// most two batches' worth is ever gathered for a log that stays shut; the
// `last` flush keeps nothing. One that opened but could not be written in
// full is lost at once (a second try could repeat what did go in), and said:
// its targets are already written. False when the batch was not written.
bool FlushLog(RunLogs* logs, RunLog* log, const LateRecords* late, bool last) {
  if (!log->touched) return true;
  int opened = 0;
  HANDLE file = OpenRunLog(log, &opened);
  bool written = log->muted;  // a muted log takes nothing and loses nothing
  if (file != INVALID_HANDLE_VALUE) {
    LogOutput output = StartLogOutput(file, logs->output, kRunLogOutputBytes);
    PutLog(&output, log, late);
    DrainLogOutput(&output);
    DWORD error = GetLastError();
    written = CloseFile(file) && !output.failed;
    if (output.failed) SetLastError(error);
  }
  if (opened) {
    if (!written) TellLost(log, GetLastError());
    Empty(log);
    return true;
  }
  if (log->kept || last) {
    TellLost(log, GetLastError());
    Empty(log);
  } else {
    KeepLate(log, late);
    log->kept = true;
  }
  return false;
}

// A log not known as a file that records are gathered for is made, so that it
// exists as it would without gathering, while its records wait for their
// targets' writes; then it is looked at (by its name alone: the run leaves
// the LogDirectory empty). One that cannot be reached now stays unknown
// and is looked at again next time.
void SettleLog(RunLog* log) {
  if (log->state == kStampKnown) return;
  if (log->touched && !AppendToRunLog(log, "")) return;
  if (StampFile(log->name, &log->stamp)) log->state = kStampKnown;
}

}  // namespace

void StartRunLogs(RunLogs* logs, const char* resultLogPath) {
  logs->listingPath[0] = '\0';
  logs->resultLog = RunLog{logs->resultLogPath, "ResultLog", logs->listingPath, ERROR_SUCCESS, false,
                        NewChunks(1, kGatheredChunkShift), false, false, kStampUnknown, {}, false, false};
  logs->traceFile = RunLog{logs->traceFilePath, "TraceFile", nullptr, ERROR_SUCCESS, true,
                        NewChunks(1, kGatheredChunkShift), false, false, kStampUnknown, {}, false, false};
  logs->gathers = false;
  logs->notRead = 0;
  SetResultLogPath(logs, resultLogPath);
  SetTraceFolder(logs, "", ERROR_SUCCESS);
}

void MuteRunLogs(RunLogs* logs) {
  for (RunLog* log : {&logs->resultLog, &logs->traceFile}) log->muted = true;
}

void ReleaseRunLogs(RunLogs* logs) {
  ReleaseChunks(&logs->resultLog.gathered);
  ReleaseChunks(&logs->traceFile.gathered);
}

void SetResultLogPath(RunLogs* logs, const char* path) {
  size_t length = strnlen(path, sizeof logs->resultLogPath - 1);
  memcpy(logs->resultLogPath, path, length);
  logs->resultLogPath[length] = '\0';
  ForgetLogStamps(logs);
  for (RunLog* log : {&logs->resultLog, &logs->traceFile}) log->lost = false;
}

// `folder` and `name` into one of the logs' path buffers: false, and the
// buffer empty, where they do not fit.
bool KeepPath(char* into, const char* folder, const char* name) {
  int length = snprintf(into, MAX_PATH, "%s%s", folder, name);
  if (length >= 0 && length < MAX_PATH) return true;
  into[0] = '\0';
  return false;
}

void SetListingPath(RunLogs* logs, const char* path) { KeepPath(logs->listingPath, "", path); }

// A path that does not fit is shut, and named by its start where its loss
// is said.
void SetTraceFolder(RunLogs* logs, const char* folder, DWORD shut) {
  bool fits = KeepPath(logs->traceFilePath, folder, kTraceFile);
  logs->traceFile.shut = fits ? shut : ERROR_FILENAME_EXCED_RANGE;
  if (!fits) snprintf(logs->traceFilePath, MAX_PATH, "%.*s...", MAX_PATH - 4, folder);
}

// What a log still refuses when gathering ends is lost: a record appended
// at once must not come before it.
void GatherRecords(RunLogs* logs, bool on) {
  if (!on) {
    FlushLog(logs, &logs->resultLog, nullptr, true);
    FlushLog(logs, &logs->traceFile, nullptr, true);
  }
  logs->gathers = on;
}

void FlushRecords(RunLogs* logs, const LateRecords* late) {
  FlushLog(logs, &logs->resultLog, late, false);
  FlushLog(logs, &logs->traceFile, nullptr, false);
}

DWORD GatheredRecordBytes(const RunLogs* logs) {
  return ChunksInUse(&logs->resultLog.gathered) + ChunksInUse(&logs->traceFile.gathered);
}

DWORD GatherReplacedRecord(RunLogs* logs, DWORD nameLength, LONG lineNumber, DWORD textLength) {
  char digits[12];
  size_t length = nameLength + 2 + FormatNumber(lineNumber, digits) + textLength;
  if (length >= kRecordSize) return kNoRecord;
  logs->resultLog.touched = true;
  return logs->resultLog.gathered.count;
}

void SettleRunLogs(RunLogs* logs) {
  for (RunLog* log : {&logs->resultLog, &logs->traceFile}) SettleLog(log);
}

void FlushRunLogs(RunLogs* logs) {
  for (RunLog* log : {&logs->resultLog, &logs->traceFile})
    if (!log->muted) FlushLogToDisk(log->name);
}

bool IsRunLog(RunLogs* logs, const FileStamp* target) {
  for (RunLog* log : {&logs->resultLog, &logs->traceFile})
    if (log->state == kStampKnown && IsSameFile(&log->stamp, target)) return true;
  return false;
}

void ForgetLogStamps(RunLogs* logs) {
  for (RunLog* log : {&logs->resultLog, &logs->traceFile}) log->state = kStampUnknown;
}

int AppendMismatchRecord(RunLogs* logs, const char* text) {
  Record record;
  Begin(&record);
  AddText(&record, kMismatchMessage);
  Add(&record, "\"", 1);
  AddText(&record, text);
  Add(&record, "\"\r\n", 3);
  return Emit(logs, &logs->resultLog, &record);
}

int AppendNotReadRecord(RunLogs* logs, const char* directory, const char* name, size_t nameLength) {
  ++logs->notRead;
  size_t fixed = kNotReadFixed + strlen(directory);
  size_t room = fixed < kRecordRoom ? kRecordRoom - fixed : 0;
  size_t shown = FittingLength(name, nameLength, room);
  Record record;
  Begin(&record);
  Add(&record, "not read ", 9);
  AddText(&record, directory);
  Add(&record, name, strnlen(name, shown));
  Add(&record, "\n", 1);
  return Emit(logs, &logs->resultLog, &record);
}

int AppendReplacedRecord(RunLogs* logs, const char* name, LONG lineNumber, const char* text) {
  Record record;
  MakeReplacedRecord(&record, name, strlen(name), lineNumber, text, strlen(text));
  return Emit(logs, &logs->resultLog, &record);
}

int AppendCompletedRecord(RunLogs* logs) {
  Record record;
  Begin(&record);
  AddText(&record, kCompleted);
  return Emit(logs, &logs->resultLog, &record);
}

int AppendGateRecord(RunLogs* logs, int gate) {
  if (logs->gathers && gate >= 0 && gate < kTokenGates) {
    BYTE token = static_cast<BYTE>(gate);
    GatherAsTheyAre(&logs->traceFile, &token, 1);
    return 1;
  }
  Record record;
  Begin(&record);
  Add(&record, "gate ", 5);
  AddNumber(&record, gate);
  Add(&record, "\r\n", 2);
  return Emit(logs, &logs->traceFile, &record);
}

int AppendCharRecord(RunLogs* logs, BYTE value) {
  if (logs->gathers) {
    // A NUL ends a record: nothing of it is written, though its log is.
    BYTE tokens[] = {kCharToken, value};
    GatherAsTheyAre(&logs->traceFile, tokens, value ? 2 : 0);
    return 1;
  }
  char record[] = {static_cast<char>(value), '\0'};
  return AppendToRunLog(&logs->traceFile, record);
}
