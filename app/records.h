// The patch run's two logs, appended to record by record and never
// truncated. The ResultLog, beside the Listing, gets one record per outcome;
// the TraceFile "D.TXT", in the working directory (the program's own), a
// trace of each line's classification. A record of 4096 bytes or more is
// dropped whole (result 0); the others give their append's result.
#pragma once

#include "platform/platform.h"

#include <stddef.h>

// The ResultLog's path for every record below; set at start-up.
void SetResultLogPath(const char* path);

// The 14 Shift_JIS bytes of the message, whatever the code page, then the
// line's text in double quotes and CR LF.
int AppendMismatchRecord(const char* text);
// "not read ", `directory`, the first `nameLength` bytes of `name`, LF.
// Where the record would reach 4096 bytes the name is cut, at a character
// boundary: it is written, not opened.
int AppendNotReadRecord(const char* directory, const char* name, size_t nameLength);
// The name as the line wrote it, blank, the number, blank, the text (which
// ends in CR LF).
int AppendReplacedRecord(const char* name, LONG lineNumber, const char* text);
// "Completed.\r\n".
int AppendCompletedRecord();

// TraceFile: "gate N" CR LF, and the one byte that ended a line number.
int AppendGateRecord(int gate);
int AppendCharRecord(BYTE value);
