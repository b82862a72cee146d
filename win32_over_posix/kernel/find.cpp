// Kernel directory-search, drive and error-mode calls. POSIX calls only,
// through the system-call table; every errno becomes a Windows code through
// the one table in errors.cpp.
#include "win32_over_posix/kernel/attributes.h"
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/kernel/find.h"
#include "win32_over_posix/internal/kernel.h"
#include "win32_over_posix/kernel/mbcs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <set>
#include <string.h>
#include <sys/stat.h>

namespace {

// A search in a directory that is missing, or is no directory, misses a path.
const ErrnoReading kNoDirectory{ENOENT, ERROR_PATH_NOT_FOUND};
const ErrnoReading kNotADirectory{ENOTDIR, ERROR_PATH_NOT_FOUND};

struct Search {
  DIR* directory;
  std::string prefix;   // the directory's POSIX path with its '/', or empty
  std::string pattern;  // the last component, wildcards and all
  int dotsReported;     // 0, 1 or 2 of the entries "." and ".."
};

std::set<Search*>& LiveSearches() {
  static std::set<Search*> searches;
  return searches;
}

Search* LookUpSearch(HANDLE handle) {
  Search* search = static_cast<Search*>(handle);
  if (LiveSearches().count(search)) return search;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// One character: a lead byte goes with the byte after it.
size_t UnitLength(const char* text) {
  return _ismbblead(static_cast<unsigned char>(text[0])) && text[1] ? 2 : 1;
}

char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether the pattern's character at `p` takes the name's character at `n`.
bool TakesUnit(const char* p, const char* n) {
  if (*p == '?') return true;
  size_t length = UnitLength(p);
  if (length != UnitLength(n)) return false;
  if (length == 2) return p[0] == n[0] && p[1] == n[1];
  return FoldAscii(*p) == FoldAscii(*n);
}

// What may stand in the pattern once the name is used up: stars and dots
// ("name.*" and "*.*.*" also match "name").
bool MatchesEnd(const char* p) {
  while (*p == '*' || *p == '.') ++p;
  return *p == '\0';
}

bool Matches(const char* p, const char* n) {
  if (strcmp(p, "*") == 0 || strcmp(p, "*.*") == 0) return true;
  const char* afterStar = nullptr;
  const char* starTook = nullptr;
  while (*n) {
    if (*p == '*') {
      afterStar = ++p;
      starTook = n;
      continue;
    }
    if (*p && TakesUnit(p, n)) {
      p += *p == '?' ? 1 : UnitLength(p);
      n += UnitLength(n);
      continue;
    }
    if (!afterStar) return false;
    starTook += UnitLength(starTook);
    n = starTook;
    p = afterStar;
  }
  return MatchesEnd(p);
}

// Fills `found` for the entry `name` of the search's directory; false when
// the entry is gone or its name does not fit.
bool Describe(const Search& search, const char* name, LPWIN32_FIND_DATAA found) {
  size_t length = strlen(name);
  if (length >= sizeof found->cFileName) return false;
  std::string path = search.prefix + name;
  struct stat info;
  if (fstatat(dirfd(search.directory), name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  memset(found, 0, sizeof *found);
  found->dwFileAttributes = AttributesOf(path.c_str(), info);
  if (!S_ISLNK(info.st_mode) && !S_ISDIR(info.st_mode)) {
    uint64_t size = static_cast<uint64_t>(info.st_size);
    found->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    found->nFileSizeLow = static_cast<DWORD>(size);
  }
  found->ftCreationTime = ToFileTime(info.st_mtim);
  found->ftLastAccessTime = ToFileTime(info.st_atim);
  found->ftLastWriteTime = ToFileTime(info.st_mtim);
  memcpy(found->cFileName, name, length + 1);
  return true;
}

bool IsRoot(DIR* directory) {
  struct stat here, root;
  return systemCalls.fstat(dirfd(directory), &here) == 0 && stat("/", &root) == 0 &&
         here.st_dev == root.st_dev && here.st_ino == root.st_ino;
}

bool IsDotName(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The next matching entry: the two dot entries first, as Windows reports
// them, then the directory's own order.
bool Advance(Search* search, LPWIN32_FIND_DATAA found) {
  static const char* const kDots[] = {".", ".."};
  while (search->dotsReported < 2) {
    const char* dot = kDots[search->dotsReported++];
    if (Matches(search->pattern.c_str(), dot) && Describe(*search, dot, found)) return true;
  }
  while (struct dirent* entry = systemCalls.readdir(search->directory)) {
    if (IsDotName(entry->d_name) || !Matches(search->pattern.c_str(), entry->d_name)) continue;
    if (Describe(*search, entry->d_name, found)) return true;
  }
  return false;
}

HANDLE FailSearch(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

const uint64_t kEpochDifference = 11644473600ull;  // 1601 to 1970, in seconds
const uint64_t kTicksPerSecond = 10000000ull;

}  // namespace

FILETIME win32_over_posix::ToFileTime(const struct timespec& when) {
  uint64_t ticks = (static_cast<uint64_t>(when.tv_sec) + kEpochDifference) * kTicksPerSecond +
                   static_cast<uint64_t>(when.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

struct timespec win32_over_posix::FromFileTime(const FILETIME& time) {
  uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  struct timespec when;
  when.tv_sec = static_cast<time_t>(ticks / kTicksPerSecond) - static_cast<time_t>(kEpochDifference);
  when.tv_nsec = static_cast<long>(ticks % kTicksPerSecond) * 100;
  return when;
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA found) {
  std::string path;
  if (!pattern || !*pattern) return FailSearch(ERROR_PATH_NOT_FOUND);
  if (!ToPosixPattern(pattern, &path)) return INVALID_HANDLE_VALUE;
  size_t slash = path.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (nameStart == path.size()) return FailSearch(ERROR_FILE_NOT_FOUND);
  Search search{nullptr, path.substr(0, nameStart), path.substr(nameStart), 0};
  search.directory = systemCalls.opendir(search.prefix.empty() ? "." : search.prefix.c_str());
  if (!search.directory)
    return FailSearch(PosixErrorToWin32(errno, nullptr, {kNoDirectory, kNotADirectory}));
  // The root has no entries named by dots.
  if (IsRoot(search.directory)) search.dotsReported = 2;
  if (!Advance(&search, found)) {
    closedir(search.directory);
    return FailSearch(ERROR_FILE_NOT_FOUND);
  }
  Search* live = new Search(search);
  LiveSearches().insert(live);
  SetLastError(ERROR_SUCCESS);
  return live;
}

BOOL FindNextFileA(HANDLE handle, LPWIN32_FIND_DATAA found) {
  Search* search = LookUpSearch(handle);
  if (!search) return FALSE;
  if (Advance(search, found)) return TRUE;
  SetLastError(ERROR_NO_MORE_FILES);
  return FALSE;
}

BOOL FindClose(HANDLE handle) {
  Search* search = LookUpSearch(handle);
  if (!search) return FALSE;
  closedir(search->directory);
  LiveSearches().erase(search);
  delete search;
  return TRUE;
}

// No root means the current drive, C:. Any name of a directory there is
// (its root too) is on C:; an empty name, a file or a missing directory
// has no root.
UINT GetDriveTypeA(LPCSTR root) {
  if (!root) return DRIVE_FIXED;
  std::string name;
  struct stat info;
  if (!ToPosixPath(root, &name) || stat(name.c_str(), &info) != 0) return DRIVE_NO_ROOT_DIR;
  return S_ISDIR(info.st_mode) ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}

UINT SetErrorMode(UINT mode) {
  static UINT current = 0;
  UINT previous = current;
  current = mode;
  return previous;
}
