/*
 * Finds patterns and bytes in terminated texts and edits paths and byte buffers in place. The
 * exact search passes the counted text to the shared byte search, while the case-blind one tries
 * every start position through a folding comparison. The edits allocate nothing and work inside
 * the caller's buffer.
 */
#include "patchlib/text/substrings.h"

#include "patchlib/text/byte_search.h"

#include <string.h>

namespace {

// The pattern byte decides the fold: 'a' (97) also accepts 65, but '[' (91) accepts only itself,
// not 123.
bool FoldedEqual(BYTE t, BYTE p) {
  if (t == p) return true;
  if (p >= 'A' && p <= 'Z') return t == p + 32;
  return p >= 'a' && p <= 'z' && t == p - 32;
}

bool StartsParentRef(const char* path, size_t i) {
  return path[i] == '\\' && path[i + 1] == '.' && path[i + 2] == '.';
}

}  // namespace

int FindString(const char* text, const char* pattern) {
  size_t n = strlen(text), m = strlen(pattern);
  PatternSearch search = PreparePatternSearch(pattern, m);
  const BYTE* start = reinterpret_cast<const BYTE*>(text);
  const BYTE* hit = SearchWithin(&search, start, start + n);
  return hit ? static_cast<int>(hit - start) : -1;
}

int FindStringNoCase(const char* text, const char* pattern) {
  size_t n = strlen(text), m = strlen(pattern);
  if (n < m) return -1;
  for (size_t i = 0; i + m <= n; ++i) {
    size_t k = 0;
    while (k < m && FoldedEqual(static_cast<BYTE>(text[i + k]), static_cast<BYTE>(pattern[k]))) ++k;
    if (k == m) return static_cast<int>(i);
  }
  return -1;
}

int FindChar(const char* text, char ch) {
  // strchr would match the terminator and give the text's length.
  if (ch == '\0') return -1;
  const char* hit = strchr(text, ch);
  return hit ? static_cast<int>(hit - text) : -1;
}

void EnsureTrailingBackslash(char* path) {
  size_t length = strlen(path);
  if (length == 0 || path[length - 1] == '\\') return;
  path[length] = '\\';
  path[length + 1] = '\0';
}

void InsertBytes(int position, char* buffer, int size, const char* source, int count) {
  if (position < 0 || count <= 0 || position >= size) return;
  if (count > size - position) count = size - position;
  // The tail moves first, as the copy overwrites its place. With size 8, position 5 and count 9,
  // count becomes 3 and no tail is kept.
  memmove(buffer + position + count, buffer + position, size - position - count);
  memcpy(buffer + position, source, count);
}

int CollapseParentRefs(char* path) {
  int changed = 0;
  size_t length = strlen(path);
  size_t start = 0;
  while (path[start] == '.' && path[start + 1] == '.' && path[start + 2] == '\\') start += 3;
  for (size_t i = start; i < length;) {
    if (_ismbblead(static_cast<BYTE>(path[i]))) {
      // Stepping over both bytes keeps a trail byte 0x5C from passing as a separator.
      i += 2;
    } else if (StartsParentRef(path, i)) {
      // The reference takes four bytes: the byte after the dots goes too.
      size_t rest = i + 4 < length ? length - (i + 4) : 0;
      // In "a\b\..\c" the match is at 3 and start is 2, so "c" moves to 2 and leaves "a\c".
      if (rest) memmove(path + start, path + i + 4, rest);
      length = start + rest;
      path[length] = '\0';
      changed = 1;
      i = start;
    } else {
      if (path[i] == '\\') start = i + 1;
      ++i;
    }
  }
  return changed;
}
