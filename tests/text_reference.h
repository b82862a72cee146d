// Plain step-by-step versions of the text operations that the library does
// faster, for the tests and the fuzz target to hold the fast ones against.
// Where the plain steps would read past the data they are bounded, as
// noted; the results do not change.
#pragma once

#include "patchlib/files/global_block.h"

// Tries every position in turn with a byte-by-byte prefix test; reads past
// the count up to the first byte that differs.
const char* ReferenceFindInBuffer(const char* buffer, const char* pattern, DWORD* remaining);
const char* ReferenceFindUnquoted(const char* buffer, const char* pattern, DWORD* remaining,
                                  char quote);
int ReferenceFindString(const char* text, const char* pattern);
// The terminator ends the field even inside unbalanced quotes.
int ReferenceCopyField(const char* source, char* destination, const char* delimiters, char quote);
const char* ReferenceGetOption(const char* commandLine, char letter, char* value);
// Moves the tail once per replacement and resizes once per growing one,
// stopping at the first refused resize. Its searches look no further than
// the text's end: a comparison that reaches the end ends the replace-all,
// as the match running past the end would. Stops after `maxSteps`
// replacements; `*steps` tells how many it made.
int ReferenceReplaceAllInBlock(GlobalBlock* block, int length, const char* oldText,
                               const char* newText, char quote, long long maxSteps,
                               long long* steps);
int ReferenceCollapseParentRefs(char* path);
