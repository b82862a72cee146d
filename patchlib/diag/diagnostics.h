// Diagnostic dumps to log files named relative to the LogDirectory. Every
// byte or text is its own append (open, write at the end, close); results
// are those of the last append: 1 when the file opened, 0 when not.
#pragma once

#include "patchlib/platform/platform.h"

// One line: `value` as FormatFloat writes it, then CR LF.
int AppendLogFloat(const char* name, float value);

// The `count` bytes of `data` one by one (a 0 byte adds nothing), then a
// lone LF; the LF's append gives the result.
int AppendLogBytes(const char* name, const BYTE* data, DWORD count);

// The token at byte `start` (0 or more) of the NUL-terminated `text`: its first
// character always, then character by character (a double-byte one whole,
// as IsDbcsPosition judges it) until the byte after one is below '0' or the
// NUL has been written. Nothing before byte 0 of `text` is read.
int AppendLogToken(const char* name, const char* text, LONG start);

// The same for the token at `text`, whose first byte is judged with a look
// one byte back. Precondition: the byte before `text` is readable; for a
// token at a text's very start, use the form above with `start` 0.
int AppendLogToken(const char* name, const char* text);
