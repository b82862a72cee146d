// The patch run's two logs, appended to record by record and never
// truncated. The ResultLog, beside the Listing, gets one record per outcome;
// the TraceFile "D.TXT", in the program's state folder (FindStateFolder), a
// trace of each line's classification. Both are opened as OpenLogFile
// opens a log; a new ResultLog is no more readable than the Listing. A record of 4096 bytes or more is
// dropped whole (result 0); the others give their append's result.
#pragma once

#include "app/chunks.h"
#include "patchlib/files/file_stamp.h"
#include "patchlib/platform/platform.h"

#include <stddef.h>

const DWORD kGatheredChunkShift = 16;  // gathered bytes go in chunks of 64 KiB
const DWORD kRunLogOutputBytes = 1u << 16;

enum StampState { kStampUnknown, kStampKnown };

// One log: its name, what a new one may show, and what is gathered for it.
struct RunLog {
  const char* name;
  const char* told;   // what it is called when its records are lost
  const char* model;  // a new log is no more readable than this file; null: any
  DWORD shut;         // why it cannot be opened at all, or ERROR_SUCCESS
  bool tokens;      // gathered as TraceFile tokens
  Chunks gathered;  // the gathered records' bytes, or tokens
  bool touched;     // a record was gathered, maybe an empty one: the file is opened
  bool kept;        // a flush could not open the log: the next one is its last try
  StampState state;
  FileStamp stamp;
  bool lost;  // records of this run could not be written: said once
  bool muted;  // records go nowhere: a run that writes nothing
};

// A run's two logs; every call below takes the run's. Made in place (the
// ResultLog's name points into it) by StartRunLogs, let go by ReleaseRunLogs.
struct RunLogs {
  char resultLogPath[MAX_PATH];
  char listingPath[MAX_PATH];
  char traceFilePath[MAX_PATH];
  RunLog resultLog;
  RunLog traceFile;
  bool gathers;  // records are gathered, not appended at once
  DWORD notRead;  // NotReadRecords made
  BYTE output[kRunLogOutputBytes];  // bytes on their way into an open log
};

void StartRunLogs(RunLogs* logs, const char* resultLogPath);
// Records go nowhere from now on: a run that writes nothing.
void MuteRunLogs(RunLogs* logs);
void ReleaseRunLogs(RunLogs* logs);
// The ResultLog's path for every record below.
void SetResultLogPath(RunLogs* logs, const char* path);
// The Listing, which a new ResultLog shows no more than.
void SetListingPath(RunLogs* logs, const char* path);
// The TraceFile "D.TXT" goes into `folder` (with its separator; "" for the
// working directory); `shut` is why it cannot be written there at all, or
// ERROR_SUCCESS.
void SetTraceFolder(RunLogs* logs, const char* folder, DWORD shut);

// While gathering, records are collected per log, in order, and FlushRecords
// appends each log's in one open, append and close (a log that got only an
// empty record is still opened, and created). A log that cannot be opened
// keeps its records for the next flush, and loses them when that one
// fails too. Not gathering flushes first, and what is then still refused is
// lost; from then on every record is appended at once.
void GatherRecords(RunLogs* logs, bool on);

// A ReplacedRecord gathered as what makes it, not as its bytes, which are made
// when its log is written: `at` is where GatherReplacedRecord placed it among
// the gathered records; the name and the text (which ends in CR LF) are the
// holder's until then.
struct LateRecord {
  DWORD at;
  const char* name;
  DWORD nameLength;
  LONG lineNumber;
  const BYTE* text;
  DWORD textLength;
};
// The gathered ReplacedRecords still wanted, in the order they were placed:
// `next` gives one after the other, false once there is none left.
struct LateRecords {
  bool (*next)(void* context, LateRecord* record);
  void* context;
};
// Appends what is gathered, the late records (null: none) in their places.
void FlushRecords(RunLogs* logs, const LateRecords* late);
// The bytes gathered for both logs.
DWORD GatheredRecordBytes(const RunLogs* logs);
const DWORD kNoRecord = 0xFFFFFFFFu;
// While records are gathered: the place among them of the ReplacedRecord of a
// line, whose bytes its holder gives at the flush; kNoRecord when it would
// be dropped (4096 bytes or more).
DWORD GatherReplacedRecord(RunLogs* logs, DWORD nameLength, LONG lineNumber, DWORD textLength);

// Before a target is opened: a log not yet known as a file that records
// are gathered for is made (empty: its records stay gathered), so that it exists
// as it would without gathering, and the logs are looked at; one that cannot
// be reached is looked at again next time.
void SettleRunLogs(RunLogs* logs);
// Both logs' contents and folder entries to the disk, once at the end of a
// run: a record read after a power loss is then true of its file.
void FlushRunLogs(RunLogs* logs);
// Whether the file stamped `target` is the ResultLog or the TraceFile, as
// SettleRunLogs found them.
bool IsRunLog(RunLogs* logs, const FileStamp* target);
// The logs may have been replaced: they are looked at afresh.
void ForgetLogStamps(RunLogs* logs);

// The 14 Shift_JIS bytes of the message, whatever the code page, then the
// line's text in double quotes and CR LF.
int AppendMismatchRecord(RunLogs* logs, const char* text);
// "not read ", `directory`, the first `nameLength` bytes of `name`, LF.
// Where the record would reach 4096 bytes the name is cut, at a character
// boundary: it is written, not opened.
int AppendNotReadRecord(RunLogs* logs, const char* directory, const char* name, size_t nameLength);
// The name as the line wrote it, blank, the number, blank, the text (which
// ends in CR LF).
int AppendReplacedRecord(RunLogs* logs, const char* name, LONG lineNumber, const char* text);
// "Completed.\r\n".
int AppendCompletedRecord(RunLogs* logs);

// TraceFile: "gate N" CR LF, and the one byte that ended a line number.
int AppendGateRecord(RunLogs* logs, int gate);
int AppendCharRecord(RunLogs* logs, BYTE value);
