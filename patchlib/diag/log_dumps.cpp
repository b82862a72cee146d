/*
 * Dumps are built from AppendLogText and AppendLogChar calls alone, with no state kept between
 * them, so a result tells nothing about earlier appends.
 */
#include "patchlib/diag/diagnostics.h"

#include "patchlib/files/log_append.h"
#include "patchlib/text/character_sets.h"
#include "patchlib/text/numbers.h"

int AppendLogFloat(const char* name, float value) {
  char text[32];
  FormatFloat(text, value);
  AppendLogText(name, text);
  return AppendLogText(name, "\r\n");
}

int AppendLogBytes(const char* name, const BYTE* data, DWORD count) {
  for (DWORD i = 0; i < count; ++i) AppendLogChar(name, data[i]);
  return AppendLogText(name, "\n");
}

int AppendLogToken(const char* name, const char* text, LONG start) {
  for (LONG i = start;;) {
    if (IsDbcsPosition(text, i) != kSingleByte) AppendLogChar(name, static_cast<BYTE>(text[i++]));
    BYTE written = static_cast<BYTE>(text[i++]);
    int result = AppendLogChar(name, written);
    // The NUL test comes first so that the byte past the terminator isn't read. For "A1,B" it
    // writes A and 1, then stops because ',' is below '0'.
    if (written == '\0' || static_cast<BYTE>(text[i]) < '0') return result;
  }
}

int AppendLogToken(const char* name, const char* text) { return AppendLogToken(name, text - 1, 1); }
