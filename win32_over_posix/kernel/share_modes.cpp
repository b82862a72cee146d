// Share modes between the opens of a file, in one process and across
// processes: each open's data access (read, write, delete) against every
// other open's share mode, and the other way round. Reading is
// FILE_READ_DATA or FILE_EXECUTE, writing FILE_WRITE_DATA or
// FILE_APPEND_DATA; the other rights ask for no data access. POSIX calls only,
// through the system-call table; every errno becomes a Windows code through
// the one table in errors.cpp.
//
// An open with data access that shares nothing takes flock(LOCK_EX), any
// other open with data access flock(LOCK_SH). That one call settles every
// pair in which one side shares nothing, at once and atomically, and keeps
// programs that lock with flock seeing the holds and being seen.
//
// Pairs in which both sides share something are settled by locks of the
// open file description (they conflict between two opens even in one
// process, and go with the description's last descriptor), on byte ranges
// far past any data: one area for each kind of access an open asks for, one
// for each kind it does not share. An open puts its marks in its areas,
// then looks for marks of other opens in the areas it cannot stand with.
// Whichever of two such opens comes second sees the first's marks, so two
// opens that cannot stand together are never both let in. An open with no
// data access counts against no share mode and is counted against none; it
// marks an area of its own, which only a replacing rename looks at.
//
// No gate is held around the look: a record lock for writing needs a
// descriptor open for writing, and flock is each open's own lock for its
// life, so an open for reading alone has no lock it could take exclusively
// for the moment. Two opens that come at once are sorted out by looking
// again (TakeMarks). A record lock for reading needs a descriptor open for
// reading: a descriptor open for writing alone marks with a write lock, at
// a place of its own in each area (its process and descriptor number).
#include "win32_over_posix/internal/kernel.h"
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/kernel/files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const unsigned kEveryKind = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const int kKinds = 3;
// The areas: asked for, by kind (0-2); not shared, by kind (3-5); an open
// without data access (6).
const int kOpenArea = 2 * kKinds;
const int kAreas = kOpenArea + 1;
// Past any file a file system keeps. An area holds a place for every
// process (pid_max is at most 2^22) and descriptor (below 2^31).
const off_t kFirstArea = static_cast<off_t>(1) << 62;
const off_t kAreaSize = static_cast<off_t>(1) << 54;
// Rounds of two opens that see each other's marks at once (see TakeMarks).
const int kRounds = 4;

struct GenericRight {
  DWORD generic, specific;
};

const GenericRight kGenericRights[] = {
    {GENERIC_READ, FILE_GENERIC_READ},
    {GENERIC_WRITE, FILE_GENERIC_WRITE},
    {GENERIC_EXECUTE, FILE_GENERIC_EXECUTE},
    {GENERIC_ALL, FILE_ALL_ACCESS},
    {MAXIMUM_ALLOWED, FILE_ALL_ACCESS},
};

unsigned AskedKinds(DWORD access) {
  DWORD granted = GrantedRights(access);
  return (granted & (FILE_READ_DATA | FILE_EXECUTE) ? FILE_SHARE_READ : 0) |
         (granted & (FILE_WRITE_DATA | FILE_APPEND_DATA) ? FILE_SHARE_WRITE : 0) |
         (granted & DELETE ? FILE_SHARE_DELETE : 0);
}

off_t AreaStart(int area) { return kFirstArea + area * kAreaSize; }

int RangeLock(int fd, int command, short type, off_t start, off_t length, struct flock* lock) {
  *lock = {};
  lock->l_type = type;
  lock->l_whence = SEEK_SET;
  lock->l_start = start;
  lock->l_len = length;
  return systemCalls.fcntlLock(fd, command, lock);
}

// Where and how `fd` marks an area.
struct Marker {
  short type;
  off_t place;
};

Marker MarkerOf(int fd) {
  bool writesOnly = (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY;
  if (!writesOnly) return Marker{F_RDLCK, 0};
  return Marker{F_WRLCK, (static_cast<off_t>(getpid()) << 31) | fd};
}

// Marks each area of the bit set `areas`; false with errno set.
bool PutMarks(int fd, unsigned areas, Marker marker) {
  struct flock lock;
  for (int area = 0; area < kAreas; ++area) {
    if (!(areas & (1u << area))) continue;
    if (RangeLock(fd, F_OFD_SETLK, marker.type, AreaStart(area) + marker.place, 1, &lock) != 0)
      return false;
  }
  return true;
}

// Takes every mark of `fd` away again.
bool TakeMarksAway(int fd) {
  struct flock lock;
  return RangeLock(fd, F_OFD_SETLK, F_UNLCK, kFirstArea, kAreas * kAreaSize, &lock) == 0;
}

// 1 when another open has a mark in one of `areas`, 0 when none has, -1
// (errno set) when the look fails. Neighbouring areas are looked at in one.
int MarkedElsewhere(int fd, unsigned areas) {
  for (int first = 0; first < kAreas; ++first) {
    if (!(areas & (1u << first))) continue;
    int last = first;
    while (last + 1 < kAreas && (areas & (1u << (last + 1)))) ++last;
    struct flock lock;
    off_t length = (last - first + 1) * kAreaSize;
    if (RangeLock(fd, F_OFD_GETLK, F_WRLCK, AreaStart(first), length, &lock) != 0) return -1;
    if (lock.l_type != F_UNLCK) return 1;
    first = last;
  }
  return 0;
}

DWORD LockFailure() { return PosixErrorToWin32(errno, nullptr); }

// Whether `info` is this process's working directory; another process's is
// not known here.
bool IsWorkingDirectory(const struct stat& info) {
  struct stat here;
  return stat(".", &here) == 0 && here.st_dev == info.st_dev && here.st_ino == info.st_ino;
}

// Puts the marks `own`, then looks for marks in `against`. Two opens that
// cannot stand together and come at once may each see the other's marks:
// each takes its own away and looks again. Were both to see the other's
// marks still there, each would have looked again after taking its own
// away and before the other took its away, which cannot be: so at most one
// of them is refused there, and the other starts over.
DWORD TakeMarks(int fd, unsigned own, unsigned against) {
  Marker marker = MarkerOf(fd);
  for (int round = 0; round < kRounds; ++round) {
    if (!PutMarks(fd, own, marker)) return LockFailure();
    int seen = MarkedElsewhere(fd, against);
    if (seen == 0) return ERROR_SUCCESS;
    if (seen < 0 || !TakeMarksAway(fd)) return LockFailure();
    seen = MarkedElsewhere(fd, against);
    if (seen < 0) return LockFailure();
    if (seen > 0) return ERROR_SHARING_VIOLATION;
  }
  return ERROR_SHARING_VIOLATION;
}

}  // namespace

DWORD win32_over_posix::GrantedRights(DWORD access) {
  DWORD granted = access;
  for (const GenericRight& right : kGenericRights)
    if (access & right.generic) granted = (granted & ~right.generic) | right.specific;
  return granted;
}

DWORD win32_over_posix::TakeShare(int fd, DWORD access, DWORD shareMode) {
  unsigned asked = AskedKinds(access);
  if (asked == 0)
    return PutMarks(fd, 1u << kOpenArea, MarkerOf(fd)) ? ERROR_SUCCESS : LockFailure();
  unsigned unshared = ~shareMode & kEveryKind;
  int kind = unshared == kEveryKind ? LOCK_EX : LOCK_SH;
  if (systemCalls.flock(fd, kind | LOCK_NB) != 0) return LockFailure();
  if (kind == LOCK_EX) return ERROR_SUCCESS;
  return TakeMarks(fd, asked | unshared << kKinds, asked << kKinds | unshared);
}

bool win32_over_posix::IsHeldElsewhere(const char* posixPath) {
  int fd = systemCalls.open(posixPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) return false;
  bool held = systemCalls.flock(fd, LOCK_EX | LOCK_NB) != 0 ||
              MarkedElsewhere(fd, 1u << kOpenArea) != 0;
  systemCalls.close(fd);
  return held;
}

DWORD win32_over_posix::TakeDeleteAccess(const char* posixPath, const struct stat& info, int* fd) {
  *fd = -1;
  if (S_ISDIR(info.st_mode) && IsWorkingDirectory(info)) return ERROR_SHARING_VIOLATION;
  *fd = systemCalls.open(posixPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (*fd < 0) return ERROR_SUCCESS;
  DWORD refusal = TakeShare(*fd, DELETE, kEveryKind);
  if (refusal == ERROR_SUCCESS) return refusal;
  systemCalls.close(*fd);
  *fd = -1;
  return refusal;
}

void win32_over_posix::DropDeleteAccess(int fd) {
  if (fd < 0) return;
  int error = errno;
  systemCalls.close(fd);
  errno = error;
}
