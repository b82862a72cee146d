// Kernel attribute calls. POSIX calls only, through the system-call table;
// every errno becomes a Windows code through the one table in errors.cpp.
#include "win32_over_posix/kernel/attributes.h"
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/internal/kernel.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>

// Read-only is the absence of every write permission bit. Hidden, system
// and archive have no POSIX counterpart: they live in an extended attribute
// of our own, as decimal text. Without one a regular file reports archive
// and a directory nothing, as a new entry on Windows does.

namespace {

const char kAttributeName[] = "user.patchrun.attributes";
const DWORD kStoredBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

DWORD DefaultBits(const struct stat& info) {
  return S_ISREG(info.st_mode) ? FILE_ATTRIBUTE_ARCHIVE : 0;
}

// The stored bits read into `text` (`length` bytes, or -1), or the default
// when the entry has none (or the file system keeps none).
DWORD StoredBitsFrom(char* text, ssize_t length, const struct stat& info) {
  if (length <= 0) return DefaultBits(info);
  text[length] = '\0';
  return static_cast<DWORD>(strtoul(text, nullptr, 10)) & kStoredBits;
}

// The stored bits last read of a few files (more than a batch of
// replacements holds), by file and change time: a change of the
// extended attribute moves the file's change time, so the file at the
// change time it had then holds them still. A replacement reads one file's
// several times (for its stamp and its attributes). A file changed in the
// last seconds is read each time: a change within the same tick of the
// clock that stamps it could leave its change time as it was.
struct ReadBits {
  dev_t device;
  ino_t inode;
  struct timespec changed;
  DWORD bits;
  bool known;
};
const size_t kReadBitsSlots = 64;
thread_local ReadBits readBits[kReadBitsSlots];

ReadBits& SlotOf(const struct stat& info) {
  return readBits[(info.st_ino ^ info.st_dev * 31u) % kReadBitsSlots];
}

bool Remembered(const struct stat& info, DWORD* bits) {
  const ReadBits& lastRead = SlotOf(info);
  bool same = lastRead.known && lastRead.device == info.st_dev && lastRead.inode == info.st_ino &&
              lastRead.changed.tv_sec == info.st_ctim.tv_sec &&
              lastRead.changed.tv_nsec == info.st_ctim.tv_nsec;
  if (same) *bits = lastRead.bits;
  return same;
}

const time_t kSettledSeconds = 2;

bool Settled(const struct stat& info) {
  struct timespec now;
  return clock_gettime(CLOCK_REALTIME, &now) == 0 && info.st_ctim.tv_sec + kSettledSeconds < now.tv_sec;
}

// Only what the file said: a failed read may tell otherwise next time.
DWORD Remember(const struct stat& info, char* text, ssize_t length) {
  DWORD bits = StoredBitsFrom(text, length, info);
  bool told = length >= 0 || errno == ENODATA || errno == ENOTSUP;
  if (told && Settled(info)) SlotOf(info) = ReadBits{info.st_dev, info.st_ino, info.st_ctim, bits, true};
  return bits;
}

// Our own change may keep the change time within its clock's tick.
void ForgetReadBits(const struct stat& info) { SlotOf(info).known = false; }

DWORD StoredBits(const char* posixPath, const struct stat& info) {
  DWORD bits;
  if (Remembered(info, &bits)) return bits;
  char text[16];
  ssize_t length = systemCalls.lgetxattr(posixPath, kAttributeName, text, sizeof text - 1);
  return Remember(info, text, length);
}

DWORD WithModeBits(DWORD attributes, const struct stat& info) {
  if (S_ISDIR(info.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (NoWriteBit(info)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

bool LeadsToDirectory(const char* posixPath) {
  struct stat target;
  return stat(posixPath, &target) == 0 && S_ISDIR(target.st_mode);
}

// The stored bits as the extended attribute holds them: decimal text.
struct BitsText {
  char text[16];
  size_t length;
};

BitsText TextOf(DWORD bits) {
  BitsText text;
  text.length = static_cast<size_t>(snprintf(text.text, sizeof text.text, "%u", static_cast<unsigned>(bits)));
  return text;
}

// Writes the stored bits. A read-only file takes no extended attribute from
// its owner, so it is made writable for the moment.
bool StoreBits(const char* posixPath, const struct stat& info, DWORD bits) {
  mode_t mode = info.st_mode & 07777;
  bool lent = NoWriteBit(info) && chmod(posixPath, mode | 0200) == 0;
  BitsText text = TextOf(bits);
  ForgetReadBits(info);
  bool stored = systemCalls.setxattr(posixPath, kAttributeName, text.text, text.length, 0) == 0;
  int error = errno;
  if (lent) chmod(posixPath, mode);
  if (stored) return true;
  SetLastError(PosixErrorToWin32(error, posixPath));
  return false;
}

}  // namespace

bool win32_over_posix::NoWriteBit(const struct stat& info) { return (info.st_mode & 0222) == 0; }

DWORD win32_over_posix::AttributesOf(const char* posixPath, const struct stat& info) {
  if (S_ISLNK(info.st_mode)) {
    DWORD kind = LeadsToDirectory(posixPath) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    return FILE_ATTRIBUTE_REPARSE_POINT | kind;
  }
  return WithModeBits(StoredBits(posixPath, info), info);
}

// Through the descriptor: a path of /proc/self/fd is a link, which the
// path's own attribute call would look at instead of the file.
DWORD win32_over_posix::AttributesOfOpenFile(int fd, const struct stat& info) {
  DWORD bits;
  if (Remembered(info, &bits)) return WithModeBits(bits, info);
  char text[16];
  ssize_t length = systemCalls.fgetxattr(fd, kAttributeName, text, sizeof text - 1);
  return WithModeBits(Remember(info, text, length), info);
}

// The bits go on before the write bits come off: a file that is read-only
// takes no extended attribute from a user other than root.
void win32_over_posix::GiveNewFileAttributes(int fd, const struct stat& info, DWORD attributes) {
  DWORD bits = (attributes & kStoredBits) | FILE_ATTRIBUTE_ARCHIVE;
  if (bits != DefaultBits(info)) {
    BitsText text = TextOf(bits);
    ForgetReadBits(info);
    systemCalls.fsetxattr(fd, kAttributeName, text.text, text.length, 0);
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) systemCalls.fchmod(fd, info.st_mode & 07555);
}

DWORD GetFileAttributesA(LPCSTR path) {
  std::string name;
  struct stat info;
  if (!ToPosixPath(path, &name)) return INVALID_FILE_ATTRIBUTES;
  if (lstat(name.c_str(), &info) != 0) {
    FailFromErrno(name.c_str());
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(name.c_str(), info);
}

// Where the file system keeps no extended attributes, a change of hidden,
// system or archive fails (ERROR_NOT_SUPPORTED) and nothing is changed. A
// symbolic link keeps no attributes of its own here: it is refused.
BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
  std::string name;
  struct stat info;
  if (!ToPosixPath(path, &name)) return FALSE;
  if (lstat(name.c_str(), &info) != 0) return FailFromErrno(name.c_str());
  if (S_ISLNK(info.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
  DWORD bits = attributes & kStoredBits;
  if (bits != StoredBits(name.c_str(), info) && !StoreBits(name.c_str(), info, bits)) return FALSE;
  mode_t mode = info.st_mode & 07777;
  mode_t wanted = mode;
  if (attributes & FILE_ATTRIBUTE_READONLY)
    wanted &= ~0222;
  else if (NoWriteBit(info))
    wanted |= 0200;
  if (wanted == mode) return TRUE;
  return chmod(name.c_str(), wanted) == 0 ? TRUE : FailFromErrno(name.c_str());
}
