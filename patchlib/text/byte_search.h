// The substring search under the text operations: the first place where a
// pattern lies wholly inside a range of bytes. It looks for the pattern's
// rarest byte with memchr while that byte stays rare in the text, and
// otherwise skips along with a table of the pattern's byte pairs. Reads
// only the range.
#pragma once

#include "patchlib/platform/platform.h"

#include <stddef.h>

struct PatternSearch {
  const BYTE* pattern;
  size_t length;
  size_t rare;  // index of the byte that memchr looks for
  // For a window whose last two bytes hash to h: how far the next window
  // that could match lies (0: this one could); at most 255.
  BYTE shift[256];
  BYTE shiftAfterCandidate;
};

// `pattern` need not be terminated; it must outlive the search.
PatternSearch PreparePatternSearch(const char* pattern, size_t length);

// The first match that begins at or after `from` and ends at or before
// `end`, or null. An empty pattern matches at `from`.
const BYTE* SearchWithin(const PatternSearch* search, const BYTE* from, const BYTE* end);
