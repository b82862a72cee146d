// The one-step replacement on POSIX. POSIX calls only, through the
// system-call table; every errno becomes a Windows code through the one
// table in errors.cpp.
//
// The new file is made beside the file itself (what a symbolic link names),
// so that the rename stays on one file system, and is open to its owner
// alone until it is given the old file's owner, group, permission bits and
// extended attributes (the ACL among them). Where it cannot be given them,
// or where the old file has other hard links that a rename would part from
// it, the old file is rewritten in place instead: its new size is reserved
// first, so that a full disk refuses before a byte changes, and the new
// file keeps the complete new contents until the rewrite is done.
#include "patchlib/platform/file_replacement.h"
#include "patchlib/platform/posix/internal.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

enum class Carried { All, NotAllowed, Failed };

Carried Refused() {
  return errno == EPERM || errno == EACCES || errno == ENOTSUP ? Carried::NotAllowed
                                                               : Carried::Failed;
}

bool StoreName(const char* name, char* place) {
  size_t length = strlen(name);
  if (length >= MAX_PATH) return FailWith(ERROR_FILENAME_EXCED_RANGE);
  memcpy(place, name, length + 1);
  return true;
}

// The bytes of a list or value that `fetch` hands out, asked for its size
// first; a list or value that grows in between fails (ERANGE).
template <typename Fetch>
bool FetchWhole(Fetch fetch, std::vector<char>* bytes) {
  ssize_t size = fetch(nullptr, 0);
  if (size < 0) return false;
  bytes->resize(static_cast<size_t>(size));
  ssize_t got = size == 0 ? 0 : fetch(bytes->data(), bytes->size());
  if (got < 0) return false;
  bytes->resize(static_cast<size_t>(got));
  return true;
}

// Every extended attribute of `place` onto the new file `fd`.
Carried CarryAttributes(int fd, const char* place) {
  std::vector<char> names, value;
  auto list = [place](char* into, size_t size) { return systemCalls.llistxattr(place, into, size); };
  if (!FetchWhole(list, &names)) return errno == ENOTSUP ? Carried::All : Carried::Failed;
  const char* end = names.data() + names.size();
  for (const char* name = names.data(); name < end; name += strnlen(name, end - name) + 1) {
    auto get = [place, name](char* into, size_t size) {
      return systemCalls.lgetxattr(place, name, into, size);
    };
    if (!FetchWhole(get, &value)) return Carried::Failed;
    if (systemCalls.fsetxattr(fd, name, value.data(), value.size(), 0) != 0) return Refused();
  }
  return Carried::All;
}

// Owner and group first: a change of owner clears the set-id bits that the
// mode then restores. `own` describes the new file, `info` the old one.
Carried CarryIdentity(int fd, const char* place, const struct stat& own, const struct stat& info) {
  bool sameOwner = own.st_uid == info.st_uid && own.st_gid == info.st_gid;
  if (!sameOwner && systemCalls.fchown(fd, info.st_uid, info.st_gid) != 0) return Refused();
  if (systemCalls.fchmod(fd, info.st_mode & 07777) != 0) return Refused();
  return CarryAttributes(fd, place);
}

// Closes `fd`, removes the new file and fails with the errno at the call.
BOOL Discard(int fd, const std::string& temporary) {
  int error = errno;
  if (fd >= 0) systemCalls.close(fd);
  systemCalls.unlink(temporary.c_str());
  errno = error;
  return FailFromErrno(nullptr);
}

bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Room for `size` bytes without changing the file's size or contents.
bool Reserve(int fd, off_t size) {
  return size == 0 || systemCalls.fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0;
}

// `source` is the new file, open for reading at its start.
BOOL RewriteInPlace(int source, const std::string& temporary, const std::string& place,
                    const struct stat& own, const struct stat& info) {
  struct stat now;
  int target = OpenWithoutWaiting(place.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0, &now);
  if (target < 0) return Discard(source, temporary);
  // The caller's hold keeps others out; this descriptor needs no lock of its own.
  bool same = SameFile(now, info);
  if (!same) errno = EBUSY;
  bool ready = same && Reserve(target, own.st_size);
  if (!ready) {
    int error = errno;
    systemCalls.close(target);
    errno = error;
    return Discard(source, temporary);
  }
  // From here on the old contents go: the new file stays until they are
  // wholly replaced.
  off_t copied = 0;
  // The rewritten file is on the disk before its one other copy goes.
  bool done = CopyAll(source, target, &copied) && systemCalls.ftruncate(target, copied) == 0 &&
              systemCalls.fsync(target) == 0;
  int error = errno;
  bool closed = systemCalls.close(target) == 0;
  if (done && !closed) error = errno;
  systemCalls.close(source);
  if (!done || !closed) {
    errno = error;
    return FailFromErrno(nullptr);
  }
  systemCalls.unlink(temporary.c_str());
  return TRUE;
}

// Whether `held` is an open file and the one `info` describes: a name that
// another program has since put another file at is not replaced.
bool HoldsFile(HANDLE held, const struct stat& info) {
  KernelObject* object = LookUpHandle(held, HandleKind::File);
  struct stat own;
  return object && systemCalls.fstat(object->fd, &own) == 0 && SameFile(own, info);
}

BOOL PutOverHeld(const char* temporary, const char* place, HANDLE held) {
  std::string from, to;
  if (!ToPosixPath(temporary, &from) || !ToPosixPath(place, &to)) return FALSE;
  struct stat own, info;
  int fd = OpenWithoutWaiting(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0, &own);
  if (fd < 0 || lstat(to.c_str(), &info) != 0) return Discard(fd, from);
  bool writable = S_ISREG(info.st_mode) && !NoWriteBit(info);
  if (!writable || !HoldsFile(held, info)) {
    errno = writable ? EBUSY : EACCES;
    return Discard(fd, from);
  }
  Carried carried =
      info.st_nlink > 1 ? Carried::NotAllowed : CarryIdentity(fd, to.c_str(), own, info);
  if (carried == Carried::NotAllowed) return RewriteInPlace(fd, from, to, own, info);
  if (carried == Carried::Failed) return Discard(fd, from);
  systemCalls.close(fd);
  if (systemCalls.rename(from.c_str(), to.c_str()) == 0) return TRUE;
  return Discard(-1, from);
}

// `sync` on a descriptor of `path`, opened for reading (a folder too, which
// may be reached through a link).
bool SyncThrough(const std::string& path, int (*sync)(int)) {
  int fd = systemCalls.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  bool synced = sync(fd) == 0;
  int error = errno;
  bool closed = systemCalls.close(fd) == 0;
  if (!synced) errno = error;
  return synced && closed;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

BOOL FindReplacedFile(const char* path, char* place) {
  std::string name;
  struct stat info;
  if (!ToPosixPath(path, &name)) return FALSE;
  if (lstat(name.c_str(), &info) != 0) return FailFromErrno(name.c_str());
  if (!S_ISLNK(info.st_mode)) return StoreName(path, place);
  char resolved[PATH_MAX];
  if (!realpath(name.c_str(), resolved)) return FailFromErrno(name.c_str());
  // The system's own name of the file: read again, "sub./f" would be "sub/f".
  return StoreName((std::string("\\\\?\\") + resolved).c_str(), place);
}

BOOL ReplacementReachesEveryName(const char*, HANDLE) { return TRUE; }

HANDLE CreateReplacementFile(const char* temporary) {
  std::string name;
  if (!ToPosixPath(temporary, &name)) return INVALID_HANDLE_VALUE;
  int flags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
  struct stat info;
  int fd = OpenWithoutWaiting(name.c_str(), flags, 0600, &info);
  if (fd < 0) {
    FailFromErrno(name.c_str());
    return INVALID_HANDLE_VALUE;
  }
  if (systemCalls.flock(fd, LOCK_EX | LOCK_NB) != 0) {
    Discard(fd, name);
    return INVALID_HANDLE_VALUE;
  }
  return NewHandle(FileObjectOf(fd, GENERIC_READ | GENERIC_WRITE));
}

BOOL PutReplacementInPlace(const char* temporary, const char* place, HANDLE held) {
  BOOL put = PutOverHeld(temporary, place, held);
  // The hold ends only once the new contents are in place: a program that
  // waited for the file opens the new one.
  DWORD error = GetLastError();
  CloseHandle(held);
  SetLastError(error);
  return put;
}

BOOL FlushReplacementFiles(const char* const* temporaries, DWORD count) {
  std::vector<std::string> names(count);
  for (DWORD i = 0; i < count; ++i)
    if (!ToPosixPath(temporaries[i], &names[i])) return FALSE;
  if (count == 1) return SyncThrough(names[0], systemCalls.fsync) ? TRUE : FailFromErrno(nullptr);
  // One flush of a file system writes every file on it: far cheaper than
  // one per file when there are many.
  std::vector<dev_t> flushed;
  for (const std::string& name : names) {
    struct stat info;
    if (lstat(name.c_str(), &info) != 0) return FailFromErrno(name.c_str());
    bool done = false;
    for (dev_t device : flushed) done = done || device == info.st_dev;
    if (done) continue;
    if (!SyncThrough(name, systemCalls.syncfs)) return FailFromErrno(nullptr);
    flushed.push_back(info.st_dev);
  }
  return TRUE;
}

BOOL FlushPlacedFolders(const char* const* places, DWORD count) {
  std::vector<std::string> folders;
  for (DWORD i = 0; i < count; ++i) {
    std::string name;
    if (!ToPosixPath(places[i], &name)) return FALSE;
    std::string folder = FolderOf(name);
    bool known = false;
    for (const std::string& done : folders) known = known || done == folder;
    if (known) continue;
    if (!SyncThrough(folder, systemCalls.fsync)) return FailFromErrno(folder.c_str());
    folders.push_back(folder);
  }
  return TRUE;
}
