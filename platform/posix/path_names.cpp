/*
 * Turns Windows paths into POSIX ones and splits paths into drive, directory, name and extension.
 * Both walks test for lead bytes with _ismbblead, so results depend on the code page in force. A
 * split first fixes its cut points as offsets into the path, then copies the slices between them.
 */
#include "platform/posix/errors.h"
#include "platform/posix/internal.h"
#include "platform/posix/mbcs.h"
#include "platform/posix/paths.h"

#include <string.h>

namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length of the directory part: through the last separator, lead bytes
// taken together with their second byte.
size_t DirectoryEnd(const char* path, size_t start) {
  size_t end = start;
  for (size_t i = start; path[i]; ++i) {
    // Under 932 the bytes 0x95 0x5C are one character, so that 0x5C is no separator. The second
    // test keeps a lead byte at the end from skipping the terminator.
    if (_ismbblead(static_cast<unsigned char>(path[i])) && path[i + 1]) {
      ++i;
      continue;
    }
    if (path[i] == '\\' || path[i] == '/') end = i + 1;
  }
  return end;
}

bool Store(char* out, size_t size, const char* from, size_t length) {
  if (!out) return true;
  // The terminator needs a byte too: "C:" fits a size of 3 but not 2.
  if (length >= size) return false;
  memcpy(out, from, length);
  out[length] = '\0';
  return true;
}

void Clear(char* out, size_t size) {
  if (out && size) out[0] = '\0';
}

}  // namespace

bool ToPosixPath(const char* windowsPath, std::string* posixPath) {
  const char* rest = windowsPath;
  posixPath->clear();
  if (IsDriveLetter(rest[0]) && rest[1] == ':') {
    if (rest[0] != 'C' && rest[0] != 'c') {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    rest += 2;
    // "C:" alone means the working directory; "C:\a" becomes "/a" and "C:a" becomes "a".
    if (!*rest) *posixPath = ".";
  }
  for (size_t i = 0; rest[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(rest[i]);
    if (_ismbblead(c) && rest[i + 1]) {
      posixPath->push_back(rest[i]);
      posixPath->push_back(rest[++i]);
      continue;
    }
    posixPath->push_back(c == '\\' ? '/' : rest[i]);
  }
  return true;
}

errno_t _splitpath_s(const char* path, char* drive, size_t driveSize, char* dir,
                     size_t dirSize, char* fname, size_t fnameSize, char* ext,
                     size_t extSize) {
  if (!path) return EINVAL;
  size_t driveEnd = (path[0] && path[1] == ':') ? 2 : 0;
  size_t dirEnd = DirectoryEnd(path, driveEnd);
  size_t length = strlen(path);
  const char* dot = strrchr(path + dirEnd, '.');
  size_t nameEnd = dot ? static_cast<size_t>(dot - path) : length;
  // For "C:\a.b\c.txt" the cuts fall at 2, 7, 8 and 12, giving "C:", "\a.b\", "c" and ".txt".
  bool fits = Store(drive, driveSize, path, driveEnd) &&
              Store(dir, dirSize, path + driveEnd, dirEnd - driveEnd) &&
              Store(fname, fnameSize, path + dirEnd, nameEnd - dirEnd) &&
              Store(ext, extSize, path + nameEnd, length - nameEnd);
  if (fits) return 0;
  // Parts stored before the failing one are emptied too, so no half split remains.
  Clear(drive, driveSize);
  Clear(dir, dirSize);
  Clear(fname, fnameSize);
  Clear(ext, extSize);
  return ERANGE;
}
