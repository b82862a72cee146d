#include "patchlib/text/byte_search.h"

#include <string.h>

namespace {

// How often a byte turns up in ordinary text and source code, roughly: the
// search looks for the pattern byte that the text is least likely to hold.
int Commonness(BYTE b) {
  static const char kByFrequency[] = "etaoinsrhldcumfpgwybvkxjqz";
  if (b == ' ') return 255;
  if (b >= 'a' && b <= 'z') return 230 - 3 * static_cast<int>(strchr(kByFrequency, b) - kByFrequency);
  if (b >= 'A' && b <= 'Z') return 140 - 2 * static_cast<int>(strchr(kByFrequency, b + 32) - kByFrequency);
  if (b >= '0' && b <= '9') return 150;
  if (b == '\r' || b == '\n' || b == '\t') return 160;
  if (b != 0 && strchr("(),;.=_-*/\"'", b)) return 120;
  if (b >= 0x80) return 50;
  return b < 0x20 || b == 0x7F ? 10 : 60;
}

BYTE PairHash(BYTE first, BYTE second) { return static_cast<BYTE>(first * 27 + second); }

// The rare byte is no longer worth looking for once memchr stops at a
// false candidate more often than once per 8 bytes: each stop costs a call.
const size_t kMissesAllowed = 4;
const size_t kBytesPerMiss = 8;

bool SkipsWouldBeFaster(size_t misses, size_t scanned) {
  return misses > kMissesAllowed && misses * kBytesPerMiss > scanned;
}

// The bytes of a window against the pattern, up to the first difference:
// cheaper than a call where most candidates differ early.
bool SameBytes(const BYTE* window, const BYTE* pattern, size_t m) {
  size_t i = 0;
  while (i < m && window[i] == pattern[i]) ++i;
  return i == m;
}

// Skips by the table: a window is compared only when its last byte pair
// could end the pattern. The pattern has at least two bytes.
const BYTE* SkipSearch(const PatternSearch* search, const BYTE* from, const BYTE* end) {
  size_t m = search->length;
  for (const BYTE* window = from; static_cast<size_t>(end - window) >= m;) {
    BYTE shift = search->shift[PairHash(window[m - 2], window[m - 1])];
    if (shift == 0) {
      if (SameBytes(window, search->pattern, m)) return window;
      shift = search->shiftAfterCandidate;
    }
    window += shift;
  }
  return nullptr;
}

}  // namespace

PatternSearch PreparePatternSearch(const char* pattern, size_t length) {
  PatternSearch search{};
  search.pattern = reinterpret_cast<const BYTE*>(pattern);
  search.length = length;
  for (size_t i = 1; i < length; ++i) {
    if (Commonness(search.pattern[i]) < Commonness(search.pattern[search.rare])) search.rare = i;
  }
  if (length < 2) return search;
  // A pair ending at index i of the pattern lets the next window that
  // could match lie length - 1 - i further on; the last pair's own entry
  // becomes 0, and what it held is the step after a failed comparison.
  BYTE most = length - 1 > 255 ? 255 : static_cast<BYTE>(length - 1);
  memset(search.shift, most, sizeof search.shift);
  for (size_t i = 1; i < length; ++i) {
    size_t step = length - 1 - i;
    BYTE* entry = &search.shift[PairHash(search.pattern[i - 1], search.pattern[i])];
    if (i == length - 1) search.shiftAfterCandidate = *entry;
    *entry = step > 255 ? 255 : static_cast<BYTE>(step);
  }
  return search;
}

const BYTE* SearchWithin(const PatternSearch* search, const BYTE* from, const BYTE* end) {
  size_t m = search->length;
  if (static_cast<size_t>(end - from) < m) return nullptr;
  if (m == 0) return from;
  BYTE rare = search->pattern[search->rare];
  // Where the rare byte stands in the last possible match, plus one.
  const BYTE* stop = end - m + search->rare + 1;
  size_t misses = 0;
  for (const BYTE* scan = from + search->rare; scan < stop;) {
    const BYTE* found = static_cast<const BYTE*>(memchr(scan, rare, stop - scan));
    if (!found) return nullptr;
    const BYTE* candidate = found - search->rare;
    if (memcmp(candidate, search->pattern, m) == 0) return candidate;
    scan = found + 1;
    if (m >= 2 && SkipsWouldBeFaster(++misses, scan - from)) {
      return SkipSearch(search, candidate + 1, end);
    }
  }
  return nullptr;
}
