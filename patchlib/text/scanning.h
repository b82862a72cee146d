// Byte-level scanning: word and prefix tests, pattern searches in counted
// buffers (one blind to quoted stretches), token and field copies, blank
// skips that count lines, a replace-all inside a GlobalBlock, and
// command-line options. Bytes are plain 8-bit values; none of this knows
// double-byte characters, allocates (but through BlockResize) or keeps
// state.
//
// Blank, unsigned rule: 0x00 to 0x20. Blank, signed rule: also 0x80 to
// 0xFF (the byte read as a signed char is at most 32).
#pragma once

#include "patchlib/files/global_block.h"
#include "patchlib/platform/platform.h"

// 1 when `word` begins `text` and a blank (signed rule, the terminator
// included) follows it there; else 0.
int MatchWord(const char* text, const char* word);
// 1 when `prefix` begins `text`; else 0.
int MatchPrefix(const char* text, const char* prefix);

// The first position among the first *remaining bytes of `buffer` where
// `pattern` begins, with *remaining set to the count from there to the end;
// null (count unchanged) when there is none. A match may run past the
// counted bytes: those after them must be readable up to the first one
// that differs from the pattern (a terminator behind them suffices).
const char* FindInBuffer(const char* buffer, const char* pattern, DWORD* remaining);
// As FindInBuffer, but every `quote` byte flips an inside-quotes state
// (outside at the start) before its own position is tested, and no
// position inside quotes matches. Any byte may serve as `quote`.
const char* FindUnquoted(const char* buffer, const char* pattern, DWORD* remaining, char quote);

// Copies the bytes above 0x20 at the start of `source`, terminated: their
// count. `destination` has room for strlen(source) + 1 bytes.
int CopyToken(const char* source, char* destination);
// Copies a field up to a blank (unsigned rule) or a byte of `delimiters`
// found outside quotes, dropping the `quote` bytes (recognised only from
// 0x01 to 0x7F): the count of source bytes before the stop byte. The
// terminator always stops it, even inside quotes. `destination` has room
// for strlen(source) + 1 bytes.
int CopyField(const char* source, char* destination, const char* delimiters, char quote);

// Skips bytes 0x00 to 0x20, adding 1 to *lineCount for every CR: the first
// byte above 0x20. The terminator does not stop it: a byte above 0x20 must
// follow within the caller's data.
const char* SkipBlanks(const char* position, int* lineCount);
// Skips the bytes above 0x20 up to and including a ',' among them, then the
// blanks. Same precondition as SkipBlanks.
const char* SkipField(const char* position, int* lineCount);
// Skips the bytes above 0x20, then the blanks. Same precondition.
const char* SkipToken(const char* position, int* lineCount);

// Replaces every occurrence of `oldText` outside `quote` stretches in the
// first `length` bytes of the block's data by `newText`; after each
// replacement the search goes on from where it was written (so a
// replacement can form a new occurrence with the bytes after it), with the
// quote state outside. Growth resizes the block to exactly the new length;
// a refused resize stops it there, text and block whole. The new length;
// `length` with nothing changed when `oldText` is empty, `newText` contains
// it, `length` is negative or beyond the block, or the block is not in use.
// No terminator is written; after shrinking, leftover bytes follow the text.
// `oldText` and `newText` lie outside the block.
int ReplaceAllInBlock(GlobalBlock* block, int length, const char* oldText, const char* newText,
                      char quote);

// 1 when a '-' or '/' anywhere in `commandLine` is followed by `letter`, or
// by `letter` + 32 (so -F and -f for 'F', only -f for 'f'); else 0, for a
// null `commandLine` too.
int HasOption(const char* commandLine, char letter);
// Option mode (`letter` not 0): `value` gets the bytes right after the
// first switch HasOption finds, up to a blank (signed rule), or stays empty;
// the result is null. Positional mode (`letter` 0): skips spaces and
// words that begin with '-' or '/', and gives the first other argument:
// quoted, up to the closing quote, the result pointing at that quote (or at
// the terminator when unclosed); unquoted, its first byte whatever it is
// and the bytes up to a blank (signed rule), the result pointing behind it.
// Null when only spaces and switches are left. A null `commandLine` gives
// null and leaves `value` alone. `value` has room for strlen(commandLine)
// + 1 bytes.
const char* GetOption(const char* commandLine, char letter, char* value);
