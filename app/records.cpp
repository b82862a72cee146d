#include "app/records.h"

#include "files/log_append.h"

#include <string.h>

namespace {

const char kTraceFile[] = "D.TXT";
const char kMismatchFormat[] =
    "\x8A\x59\x93\x96\x82\xB5\x82\xC8\x82\xA2\x8F\x91\x8E\xAE\"%s\"\r\n";
const size_t kNotReadFixed = 10;  // "not read " and LF
const size_t kRecordRoom = 4095;

char resultLogPath[MAX_PATH];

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

}  // namespace

void SetResultLogPath(const char* path) {
  size_t length = strnlen(path, sizeof resultLogPath - 1);
  memcpy(resultLogPath, path, length);
  resultLogPath[length] = '\0';
}

int AppendMismatchRecord(const char* text) {
  return AppendRecord(resultLogPath, kMismatchFormat, text);
}

int AppendNotReadRecord(const char* directory, const char* name, size_t nameLength) {
  size_t fixed = kNotReadFixed + strlen(directory);
  size_t room = fixed < kRecordRoom ? kRecordRoom - fixed : 0;
  int shown = static_cast<int>(FittingLength(name, nameLength, room));
  return AppendLogRecord(resultLogPath, "not read %s%.*s\n", directory, shown, name);
}

int AppendReplacedRecord(const char* name, LONG lineNumber, const char* text) {
  return AppendRecord(resultLogPath, "%s %d %s", name, static_cast<int>(lineNumber), text);
}

int AppendCompletedRecord() { return AppendText(resultLogPath, "Completed.\r\n"); }

int AppendGateRecord(int gate) { return AppendLogRecord(kTraceFile, "gate %d\r\n", gate); }

int AppendCharRecord(BYTE value) { return AppendLogChar(kTraceFile, value); }
