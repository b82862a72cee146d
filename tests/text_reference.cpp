/*
 * Searches, copies, splits and rewrites text by stepping through it in order, with no state kept
 * between calls. The buffer searches report through a count that shrinks to the bytes from the
 * match onward, the others through an index, a length or a filled buffer. The unquoted search and
 * the replace flip their quote state before testing a position, so an opening quote cannot begin a
 * match while a closing one can.
 */
#include "tests/text_reference.h"

#include <string.h>

namespace {

// An empty prefix matches at once. A terminator in the text ends the comparison, since it differs
// from every prefix byte still to come.
bool PrefixAt(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (*text != *prefix) return false;
  }
  return true;
}

// The signed comparison makes bytes from 0x80 up negative, so they count as blank along with the
// terminator: 0xE9 is -23.
bool SignedBlank(char b) { return static_cast<signed char>(b) <= 32; }

}  // namespace

// A match at offset 3 of 10 leaves 7 in `*remaining`; a miss leaves the count alone.
const char* ReferenceFindInBuffer(const char* buffer, const char* pattern, DWORD* remaining) {
  for (DWORD p = 0; p < *remaining; ++p) {
    if (PrefixAt(buffer + p, pattern)) {
      *remaining -= p;
      return buffer + p;
    }
  }
  return nullptr;
}

const char* ReferenceFindUnquoted(const char* buffer, const char* pattern, DWORD* remaining,
                                  char quote) {
  bool inside = false;
  for (DWORD p = 0; p < *remaining; ++p) {
    if (buffer[p] == quote) inside = !inside;
    if (!inside && PrefixAt(buffer + p, pattern)) {
      *remaining -= p;
      return buffer + p;
    }
  }
  return nullptr;
}

int ReferenceFindString(const char* text, const char* pattern) {
  int n = static_cast<int>(strlen(text)), m = static_cast<int>(strlen(pattern));
  if (n < m) return -1;
  for (int i = 0; i <= n - m; ++i) {
    if (memcmp(text + i, pattern, m) == 0) return i;
  }
  return -1;
}

int ReferenceCopyField(const char* source, char* destination, const char* delimiters,
                       char quote) {
  int count = 0;
  bool inside = false;
  unsigned char q = static_cast<unsigned char>(quote);
  // With a quote byte of 0 or above 0x7F no quoting happens, and that byte is copied like any
  // other.
  bool recognised = q >= 0x01 && q <= 0x7F;
  for (;;) {
    char b = source[count];
    if (b == 0) break;
    bool isQuote = recognised && b == quote;
    if (isQuote) inside = !inside;
    if (!inside) {
      if (static_cast<unsigned char>(b) <= 0x20) break;
      bool delimiter = false;
      for (const char* d = delimiters; *d; ++d) delimiter = delimiter || *d == b;
      if (delimiter) break;
    }
    // Quotes are counted but not copied, so the result is the distance covered in the source: `"a
    // b",c` with a comma delimiter stores `a b` and returns 5.
    if (!isQuote) *destination++ = b;
    ++count;
  }
  *destination = 0;
  return count;
}

// With a letter the answer is in `value` alone, and the result is null whether or not the switch
// was found. With letter 0 it copies the next plain argument and returns where it stopped.
const char* ReferenceGetOption(const char* commandLine, char letter, char* value) {
  if (!commandLine) return nullptr;
  value[0] = 0;
  int len = static_cast<int>(strlen(commandLine));
  if (letter) {
    for (int p = 0; p <= len - 2; ++p) {
      char b = commandLine[p], next = commandLine[p + 1];
      // Adding 32 gives the lower case of a capital letter, so the letter is expected in upper
      // case.
      if ((b == '/' || b == '-') &&
          (next == letter || next == static_cast<char>(letter + 32))) {
        int k = 0;
        for (int i = p + 2; i < len && !SignedBlank(commandLine[i]); ++i) value[k++] = commandLine[i];
        value[k] = 0;
        return nullptr;
      }
    }
    return nullptr;
  }
  int i = 0;
  for (;;) {
    while (commandLine[i] == ' ') {
      ++i;
      if (i == len) return nullptr;
    }
    if (commandLine[i] == '"') {
      int k = 0;
      ++i;
      while (i < len && commandLine[i] != '"') value[k++] = commandLine[i++];
      value[k] = 0;
      return commandLine + i;
    }
    // Switches are stepped over: `/q setup.exe x` skips to offset 3, copies `setup.exe` and
    // returns the blank after it.
    if (commandLine[i] == '-' || commandLine[i] == '/') {
      while (!SignedBlank(commandLine[i])) ++i;
      if (i == len) return nullptr;
      continue;
    }
    int k = 0;
    if (i < len) value[k++] = commandLine[i];
    while (i < len && i + 1 < len && !SignedBlank(commandLine[i + 1])) value[k++] = commandLine[++i];
    if (i < len) ++i;
    value[k] = 0;
    return commandLine + i;
  }
}

int ReferenceReplaceAllInBlock(GlobalBlock* block, int length, const char* oldText,
                               const char* newText, char quote, long long maxSteps,
                               long long* steps) {
  *steps = 0;
  int lo = static_cast<int>(strlen(oldText)), ln = static_cast<int>(strlen(newText));
  if (!block->inUse || length <= 0 || lo == 0) return length;
  // The search resumes at the replacement, so a new text containing the old one would be found
  // again without end.
  if (static_cast<DWORD>(length) > BlockSize(*block) || strstr(newText, oldText)) return length;
  int d = ln - lo;
  int start = 0;
  while (*steps < maxSteps) {
    char* data = reinterpret_cast<char*>(block->data);
    int m = -1;
    bool inside = false;
    for (int p = start; p < length && m < 0; ++p) {
      if (data[p] == quote) inside = !inside;
      if (inside) continue;
      int k = 0;
      while (k < lo && p + k < length && data[p + k] == oldText[k]) ++k;
      if (k == lo || p + k == length) m = p;
    }
    if (m < 0 || m + lo > length) return length;
    int tail = length - m;
    if (d > 0) {
      if (!BlockResize(block, length + d)) return length;
      // The resize may have moved the data, so the pointer is read again.
      data = reinterpret_cast<char*>(block->data);
    }
    // With length 10, a match at 4, and 2 bytes becoming 3, the 4 bytes at offset 6 go to offset
    // 7.
    MoveBytes(data + m + lo, data + m + ln, tail - lo);
    memcpy(data + m, newText, ln);
    length += d;
    start = m;
    ++*steps;
  }
  return length;
}

int ReferenceCollapseParentRefs(char* path) {
  int changed = 0;
  // `s` is where the current path component starts. Leading `..\` groups have no component before
  // them to remove, so they stay.
  int s = 0;
  while (path[s] == '.' && path[s + 1] == '.' && path[s + 2] == '\\') s += 3;
  int i = s;
  while (i < static_cast<int>(strlen(path))) {
    int len = static_cast<int>(strlen(path));
    // The second byte of a double-byte character can equal a backslash, so both bytes are passed
    // together.
    if (_ismbblead(static_cast<unsigned char>(path[i]))) {
      i += 2;
    } else if (path[i] == '\\' && path[i + 1] == '.' && path[i + 2] == '.') {
      // In `a\b\..\c`, `s` is 2 and `i` is 3: the `c` at offset 7 moves to offset 2, giving `a\c`.
      if (i + 4 < len) {
        memmove(path + s, path + i + 4, len - (i + 4));
        path[s + len - (i + 4)] = 0;
      } else {
        path[s] = 0;
      }
      changed = 1;
      i = s;
    } else if (path[i] == '\\') {
      s = i + 1;
      ++i;
    } else {
      ++i;
    }
  }
  return changed;
}
