#include "platform/posix/errors.h"
#include "platform/posix/files.h"
#include "platform/posix/internal.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file a replacing move must change: what a symbolic link names (the
// link stays), else the name itself. `info` is the name's own lstat.
std::string FollowLinks(const std::string& name, const struct stat& info) {
  char resolved[PATH_MAX];
  if (!S_ISLNK(info.st_mode)) return name;
  return realpath(name.c_str(), resolved) ? std::string(resolved) : name;
}

bool CopyAll(int from, int to, off_t* copied) {
  char chunk[65536];
  *copied = 0;
  for (;;) {
    ssize_t got = read(from, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t put = 0; put < got;) {
      ssize_t now = write(to, chunk + put, static_cast<size_t>(got - put));
      if (now < 0 && errno == EINTR) continue;
      if (now <= 0) return false;
      put += now;
      *copied += now;
    }
  }
}

// For a file that a rename would part from its other names (hard links) or
// cannot reach (another file system): its contents are rewritten in place,
// under the same exclusive lock every open takes, and the new file goes.
BOOL RewriteInPlace(const std::string& from, const std::string& to) {
  int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return FailFromErrno(from.c_str());
  int target = open(to.c_str(), O_WRONLY | O_CLOEXEC);
  if (target < 0) {
    close(source);
    return FailFromErrno(to.c_str());
  }
  off_t copied = 0;
  bool done = flock(target, LOCK_EX | LOCK_NB) == 0 && CopyAll(source, target, &copied) &&
              ftruncate(target, copied) == 0;
  int error = errno;
  close(source);
  close(target);
  if (!done) {
    SetLastError(PosixErrorToWin32(error, nullptr));
    return FALSE;
  }
  unlink(from.c_str());
  return TRUE;
}

// What Windows refuses to replace: a directory, a read-only file, a file
// held open without sharing.
DWORD ReplaceRefusal(const std::string& name, const struct stat& info) {
  if (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && NoWriteBit(info)))
    return ERROR_ACCESS_DENIED;
  if (S_ISREG(info.st_mode) && IsHeldElsewhere(name.c_str())) return ERROR_SHARING_VIOLATION;
  return ERROR_SUCCESS;
}

// Only root may give a file away; the bits follow in any case. The new file
// `name` (`own` describes it) is changed only where it differs.
void KeepOwnerAndBits(const std::string& name, const struct stat& own, const struct stat& info) {
  bool regular = S_ISREG(own.st_mode);
  bool sameOwner = regular && own.st_uid == info.st_uid && own.st_gid == info.st_gid;
  bool sameBits = regular && (own.st_mode & 07777) == (info.st_mode & 07777);
  if (!sameOwner && chown(name.c_str(), info.st_uid, info.st_gid) != 0) errno = 0;
  if (!sameBits) chmod(name.c_str(), info.st_mode & 07777);
}

}  // namespace

// Replacing an existing file keeps what makes it that file here: a symbolic
// link keeps naming it, its owner and permission bits stay (Windows keeps a
// file's security through its directory), and other hard links keep seeing
// the new contents.
BOOL MoveFileExA(LPCSTR existing, LPCSTR replacement, DWORD flags) {
  std::string from, named;
  if (!ToPosixPath(existing, &from) || !ToPosixPath(replacement, &named)) return FALSE;
  struct stat source, info;
  if (lstat(from.c_str(), &source) != 0) return FailFromErrno(from.c_str());
  bool replaces = lstat(named.c_str(), &info) == 0;
  if (replaces && !(flags & MOVEFILE_REPLACE_EXISTING)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  std::string to = replaces ? FollowLinks(named, info) : named;
  bool known = replaces && (!S_ISLNK(info.st_mode) || stat(to.c_str(), &info) == 0);
  DWORD refusal = known ? ReplaceRefusal(to, info) : ERROR_SUCCESS;
  if (refusal != ERROR_SUCCESS) {
    SetLastError(refusal);
    return FALSE;
  }
  bool replacesFile = known && S_ISREG(info.st_mode);
  if (replacesFile && info.st_nlink > 1) return RewriteInPlace(from, to);
  if (replacesFile) KeepOwnerAndBits(from, source, info);
  if (rename(from.c_str(), to.c_str()) == 0) return TRUE;
  if (errno == EXDEV && replacesFile) return RewriteInPlace(from, to);
  return FailFromErrno(to.c_str());
}

// Copies contents and permission bits; the source is opened for reading with
// read sharing, as Windows does.
BOOL CopyFileA(LPCSTR existing, LPCSTR newName, BOOL failIfExists) {
  HANDLE from = CreateFileA(existing, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (from == INVALID_HANDLE_VALUE) return FALSE;
  HANDLE to = CreateFileA(newName, GENERIC_WRITE, 0, nullptr,
                          failIfExists ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (to == INVALID_HANDLE_VALUE) {
    CloseHandle(from);
    return FALSE;
  }
  int source = LookUpHandle(from, HandleKind::File)->fd;
  int target = LookUpHandle(to, HandleKind::File)->fd;
  off_t copied = 0;
  struct stat info;
  bool done = CopyAll(source, target, &copied) && fstat(source, &info) == 0 &&
              fchmod(target, info.st_mode & 07777) == 0;
  if (!done) FailFromErrno(nullptr);
  CloseHandle(from);
  CloseHandle(to);
  return done ? TRUE : FALSE;
}
