// Paths: how a Windows path is read, in the one place where it becomes a
// POSIX one, GetFullPathNameA, the working directory as Windows keeps it,
// and the C runtime's path splitting. POSIX calls only; errors go through
// the one errno-to-Windows table (PosixErrorToWin32).
//
// A name is read much as Windows reads it before it reaches a file: made full
// against the working directory, '.' and '..' resolved on the text alone
// (stopping at the root). Its components are otherwise the file's own:
// Windows drops the trailing dots and spaces of the last one and one
// trailing dot of every other one, but here "a.c." and "a.c" are two files,
// and a name must reach the one it spells. Double-byte characters stay
// whole: a second byte 0x5C or 0x7C is neither '\' nor '|'. A name in the
// verbatim form "\\?\" + a full path is taken as it stands: no dots
// resolved, as Windows takes it.
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/internal/kernel.h"
#include "win32_over_posix/kernel/mbcs.h"
#include "win32_over_posix/kernel/path_names.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

// A name as it is read.
struct NameReading {
  bool rooted;                      // from the root, else from the working directory
  std::vector<std::string> parts;   // its components, dots resolved
  bool directoryForm;               // ends in a separator
  size_t climbs;                    // '..' above the start of a relative name
  bool verbatim;                    // "\\?\" form: components as they stand
};

const char kVerbatimPrefix[] = "\\\\?\\";
const size_t kVerbatimPrefixLength = sizeof kVerbatimPrefix - 1;

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Bytes in the character at `text`: a lead byte goes with the byte after it.
// No code page has a lead byte below 0x80.
size_t CharacterLength(const char* text) {
  unsigned char c = static_cast<unsigned char>(text[0]);
  return c >= 0x80 && _ismbblead(c) && text[1] ? 2 : 1;
}

void TakePart(NameReading* reading, std::string* part) {
  if (reading->verbatim) {
    if (!part->empty()) reading->parts.push_back(std::move(*part));
    return;
  }
  if (part->empty() || *part == ".") return;
  if (*part == "..") {
    if (!reading->parts.empty())
      reading->parts.pop_back();
    else if (!reading->rooted)
      ++reading->climbs;
    return;
  }
  reading->parts.push_back(std::move(*part));
}

// Moves `rest` past a drive; false (last error set) for a drive other than
// C:, which is the root here. "C:name" is relative to C:'s working
// directory, which is this one.
bool SkipDrive(const char** rest) {
  const char* name = *rest;
  if (!IsDriveLetter(name[0]) || name[1] != ':') return true;
  if (name[0] != 'C' && name[0] != 'c') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  *rest = name + 2;
  return true;
}

// Reads `name`; false (last error set) for no name or one on a drive
// other than C:.
// A verbatim name must be full: "\\?\C:\..." or, as the host writes a full
// path, "\\?\/...".
bool ReadName(const char* name, NameReading* reading) {
  *reading = NameReading{false, {}, false, 0, false};
  reading->parts.reserve(16);  // one allocation for the components of most names
  if (IsBlankName(name)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  const char* rest = name;
  reading->verbatim = strncmp(name, kVerbatimPrefix, kVerbatimPrefixLength) == 0;
  if (reading->verbatim) rest += kVerbatimPrefixLength;
  if (!SkipDrive(&rest)) return false;
  reading->rooted = IsSeparator(rest[0]);
  if (reading->verbatim && !reading->rooted) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  std::string part;
  for (size_t i = 0; rest[i];) {
    size_t length = CharacterLength(rest + i);
    bool loneLead = length == 1 && _ismbblead(static_cast<unsigned char>(rest[i]));
    if (length == 1 && IsSeparator(rest[i])) {
      TakePart(reading, &part);
      part.clear();
    } else if (!loneLead) {  // a lead byte that ends the name is dropped
      part.append(rest + i, length);
    }
    i += length;
  }
  if (!part.empty())
    TakePart(reading, &part);
  else if (*rest)
    reading->directoryForm = true;
  return true;
}

std::string Joined(const NameReading& reading) {
  std::string path = reading.rooted ? "/" : "";
  for (size_t i = 0; i < reading.parts.size(); ++i) {
    if (i > 0) path += '/';
    path += reading.parts[i];
  }
  if (path.empty()) path = ".";
  if (reading.directoryForm && path.back() != '/') path += '/';
  return path;
}

bool SameDirectory(const char* one, const char* other) {
  struct stat a, b;
  return stat(one, &a) == 0 && stat(other, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// The full path SetCurrentDirectoryA last made the working directory: Windows
// keeps it as text, so '..' from a directory reached through a link leads
// back to the link's parent.
std::string& RememberedDirectory() {
  static std::string remembered;
  return remembered;
}

// The components of a POSIX path, which the system has read already.
std::vector<std::string> PosixParts(const std::string& path) {
  std::vector<std::string> parts;
  for (size_t start = 0; start < path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// `reading` made full: behind the working directory, climbing as far as its
// '..' go and no further than the root.
bool MakeFull(NameReading* reading) {
  if (reading->rooted) return true;
  std::string here;
  if (!WorkingDirectory(&here)) return false;
  std::vector<std::string> parts = PosixParts(here);
  for (size_t i = 0; i < reading->climbs && !parts.empty(); ++i) parts.pop_back();
  parts.insert(parts.end(), reading->parts.begin(), reading->parts.end());
  reading->parts = parts;
  reading->rooted = true;
  reading->climbs = 0;
  return true;
}

// Windows refuses these in a name; wildcards only in a search pattern's last
// component. A '.' or '..' of a verbatim name names nothing.
bool IsRefusedComponent(const std::string& part) {
  if (part == ".." || part == ".") return true;
  for (size_t i = 0; i < part.size();) {
    size_t length = CharacterLength(part.c_str() + i);
    unsigned char c = static_cast<unsigned char>(part[i]);
    if (length == 1 && (c < 0x20 || strchr("*?<>\"|", c))) return true;
    i += length;
  }
  return false;
}

enum class NameUse { File, Pattern, FullFile };

bool Convert(const char* windowsPath, NameUse use, std::string* posixPath) {
  NameReading reading;
  posixPath->clear();
  if (!ReadName(windowsPath, &reading)) return false;
  size_t checked = reading.parts.size();
  if (use == NameUse::Pattern && checked > 0) --checked;
  for (size_t i = 0; i < checked; ++i) {
    if (IsRefusedComponent(reading.parts[i])) {
      SetLastError(ERROR_INVALID_NAME);
      return false;
    }
  }
  // A relative name that stays below the working directory names the same
  // file left relative, and costs no look at the working directory.
  if ((use == NameUse::FullFile || reading.climbs > 0) && !MakeFull(&reading)) return false;
  *posixPath = Joined(reading);
  return true;
}

bool Store(char* out, size_t size, const char* from, size_t length) {
  if (!out) return true;
  if (length >= size) return false;
  memcpy(out, from, length);
  out[length] = '\0';
  return true;
}

void Clear(char* out, size_t size) {
  if (out && size) out[0] = '\0';
}

// Length of the directory part: through the last separator, lead bytes
// taken together with their second byte.
size_t DirectoryEnd(const char* path, size_t start) {
  size_t end = start;
  for (size_t i = start; path[i]; i += CharacterLength(path + i))
    if (IsSeparator(path[i]) && CharacterLength(path + i) == 1) end = i + 1;
  return end;
}

}  // namespace

bool win32_over_posix::IsBlankName(const char* windowsPath) {
  if (!windowsPath) return true;
  while (*windowsPath == ' ') ++windowsPath;
  return *windowsPath == '\0';
}

bool win32_over_posix::ToPosixPath(const char* windowsPath, std::string* posixPath) {
  return Convert(windowsPath, NameUse::File, posixPath);
}

bool win32_over_posix::ToPosixPattern(const char* windowsPattern, std::string* posixPath) {
  return Convert(windowsPattern, NameUse::Pattern, posixPath);
}

bool win32_over_posix::ToFullPosixPath(const char* windowsPath, std::string* posixPath) {
  return Convert(windowsPath, NameUse::FullFile, posixPath);
}

bool win32_over_posix::ToPosixLinkTarget(const char* windowsPath, std::string* posixPath) {
  const char* rest = windowsPath;
  posixPath->clear();
  if (!rest) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (!SkipDrive(&rest)) return false;
  for (size_t i = 0; rest[i];) {
    size_t length = CharacterLength(rest + i);
    posixPath->append(length == 1 && rest[i] == '\\' ? "/" : std::string(rest + i, length));
    i += length;
  }
  return true;
}

bool win32_over_posix::WorkingDirectory(std::string* path) {
  const std::string& remembered = RememberedDirectory();
  if (!remembered.empty() && SameDirectory(remembered.c_str(), ".")) {
    *path = remembered;
    return true;
  }
  char here[4096];
  if (!getcwd(here, sizeof here)) return FailFromErrno(nullptr);
  *path = here;
  return true;
}

void win32_over_posix::RememberWorkingDirectory(const std::string& fullPath) {
  std::string& remembered = RememberedDirectory();
  remembered = fullPath;
  while (remembered.size() > 1 && remembered.back() == '/') remembered.pop_back();
}

// No name is no path; the last error is left as it was.
DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart) {
  NameReading reading;
  if (IsBlankName(name)) return 0;
  if (!ReadName(name, &reading) || !MakeFull(&reading)) return 0;
  std::string full = Joined(reading);
  if (!buffer || full.size() + 1 > size) return static_cast<DWORD>(full.size() + 1);
  memcpy(buffer, full.c_str(), full.size() + 1);
  if (filePart) *filePart = full.back() == '/' ? nullptr : buffer + full.rfind('/') + 1;
  return static_cast<DWORD>(full.size());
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
  bool fits = Store(drive, driveSize, path, driveEnd) &&
              Store(dir, dirSize, path + driveEnd, dirEnd - driveEnd) &&
              Store(fname, fnameSize, path + dirEnd, nameEnd - dirEnd) &&
              Store(ext, extSize, path + nameEnd, length - nameEnd);
  if (fits) return 0;
  Clear(drive, driveSize);
  Clear(dir, dirSize);
  Clear(fname, fnameSize);
  Clear(ext, extSize);
  return ERANGE;
}

std::string win32_over_posix::FolderOfPosixPath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
