/*
 * Splits paths into parts, joins parts into a path and steps through text by whole characters.
 * MakePath has Join add the parts through Put, which keeps the running length, and then sets the
 * terminator itself. LastCharacter walks from the front with NextCharacter, because a byte seen
 * alone does not tell whether it is the second half of a double-byte character.
 */
#include "patchlib/files/path_parts.h"

#include <string.h>

namespace {

bool Present(const char* part) { return part && *part; }

bool EndsInSeparator(const char* text) {
  char last = *LastCharacter(text);
  return last == '\\' || last == '/';
}

// Appends `length` bytes at `*used`; false when the path would exceed 259.
bool Put(char* path, size_t* used, const char* from, size_t length) {
  if (*used + length >= MAX_PATH) return false;
  memcpy(path + *used, from, length);
  *used += length;
  return true;
}

bool Join(char* path, size_t* used, const char* drive, const char* directory,
          const char* baseName, const char* extension) {
  // Only the drive's first byte is taken, so "D" and "D:" both give "D:".
  if (Present(drive) && !(Put(path, used, drive, 1) && Put(path, used, ":", 1))) return false;
  if (Present(directory)) {
    if (!Put(path, used, directory, strlen(directory))) return false;
    if (!EndsInSeparator(directory) && !Put(path, used, "\\", 1)) return false;
  }
  if (baseName && !Put(path, used, baseName, strlen(baseName))) return false;
  // "txt" and ".txt" both end up as ".txt".
  if (Present(extension) && extension[0] != '.' && !Put(path, used, ".", 1)) return false;
  return !extension || Put(path, used, extension, strlen(extension));
}

}  // namespace

int SplitPath(const char* path, char* drive, char* directory, char* baseName, char* extension) {
  if (strlen(path) >= MAX_PATH) {
    // Splitting an empty path empties each buffer the caller gave; a null buffer must come with
    // size 0.
    _splitpath_s("", drive, drive ? _MAX_DRIVE : 0, directory, directory ? _MAX_DIR : 0,
                 baseName, baseName ? _MAX_FNAME : 0, extension, extension ? _MAX_EXT : 0);
    return 0;
  }
  return _splitpath_s(path, drive, drive ? _MAX_DRIVE : 0, directory, directory ? _MAX_DIR : 0,
                      baseName, baseName ? _MAX_FNAME : 0, extension,
                      extension ? _MAX_EXT : 0) == 0;
}

int MakePath(char* path, const char* drive, const char* directory, const char* baseName,
             const char* extension) {
  size_t used = 0;
  bool fits = Join(path, &used, drive, directory, baseName, extension);
  // When a part did not fit, the terminator goes to the front and hides the parts already copied.
  path[fits ? used : 0] = '\0';
  return fits;
}

size_t NextCharacter(const char* text, size_t i) {
  // A lead byte right before the NUL counts as one byte, so a walk cannot step over the end.
  return _ismbblead(static_cast<unsigned char>(text[i])) && text[i + 1] ? i + 2 : i + 1;
}

// Empty text gives a pointer to its NUL, so the result can be read in every case.
const char* LastCharacter(const char* text) {
  size_t last = 0;
  for (size_t i = 0; text[i]; i = NextCharacter(text, i)) last = i;
  return text + last;
}
