// Kernel file calls: opens, reads and writes, positions and sizes, close,
// delete, move and copy. POSIX calls only, through the system-call table;
// every errno becomes a Windows code through the one table in errors.cpp.
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/kernel/files.h"
#include "win32_over_posix/internal/kernel.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An open of a socket, or of a FIFO for writing that no one reads: refused
// as everything that is no regular file or directory is.
const ErrnoReading kNoReader{ENXIO, ERROR_ACCESS_DENIED};
// Renames that keep putting another file in a name's place between an open
// and its lock: after this many the name counts as held.
const int kReopenAttempts = 16;

// A seek to before the file's start.
const ErrnoReading kBeyondStart{EINVAL, ERROR_NEGATIVE_SEEK};
// A read through a directory's handle: it holds no bytes.
const ErrnoReading kNoBytes{EISDIR, ERROR_INVALID_FUNCTION};

bool IsDisposition(DWORD disposition) {
  return disposition >= CREATE_NEW && disposition <= TRUNCATE_EXISTING;
}
bool Truncates(DWORD disposition) {
  return disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
}
bool Creates(DWORD disposition) {
  return disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
}

const DWORD kDataWrites = FILE_WRITE_DATA | FILE_APPEND_DATA;

// The descriptor does what the handle's rights allow and what the open does
// itself: a truncation writes, whatever the access. A handle that may only
// append writes at the end wherever it stands.
int OpenFlags(DWORD rights, DWORD disposition) {
  int flags = O_CLOEXEC;
  bool reads = rights & FILE_READ_DATA, writes = (rights & kDataWrites) || Truncates(disposition);
  flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  if ((rights & kDataWrites) == FILE_APPEND_DATA) flags |= O_APPEND;
  if (disposition == CREATE_NEW) flags |= O_CREAT | O_EXCL;
  if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) flags |= O_CREAT;
  return flags;
}

HANDLE Refuse(int fd, DWORD error) {
  if (fd >= 0) systemCalls.close(fd);
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

bool IsDirectory(const std::string& name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A name in a directory's form ("x\") that names no directory: with a file
// there, CREATE_NEW finds it exists and any other open an invalid name;
// with nothing there, an open misses the file and a creation finds the
// name invalid.
DWORD DirectoryFormRefusal(const std::string& name, DWORD disposition) {
  std::string bare = name;
  while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
  struct stat info;
  if (stat(bare.c_str(), &info) == 0)
    return disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_INVALID_NAME;
  DWORD missing = PosixErrorToWin32(errno, bare.c_str());
  if (missing != ERROR_FILE_NOT_FOUND) return missing;
  return Creates(disposition) ? ERROR_INVALID_NAME : ERROR_FILE_NOT_FOUND;
}

// Windows refuses a change to a read-only file (even to an administrator)
// and an open that the file's other opens do not share, or that does not
// share theirs.
DWORD CheckOpened(int fd, const struct stat& info, bool changes, DWORD access, DWORD shareMode) {
  if (changes && NoWriteBit(info)) return ERROR_ACCESS_DENIED;
  return TakeShare(fd, access, shareMode);
}

// The handle of `fd`, opened as `path` asking for `access`; a delete on
// close keeps the full name, which a later change of the working directory
// leaves as it is.
HANDLE NewFileHandle(LPCSTR path, int fd, DWORD access, DWORD flags, const struct stat& opened) {
  KernelObject object = FileObjectOf(fd, access);
  object.opened = opened;
  if (flags & FILE_FLAG_DELETE_ON_CLOSE) ToFullPosixPath(path, &object.deleteOnClose);
  return NewHandle(object);
}

// What an open asks for against share modes: a delete on close deletes.
DWORD ShareAccess(DWORD access, DWORD flags) {
  return flags & FILE_FLAG_DELETE_ON_CLOSE ? access | DELETE : access;
}

// A directory opens with backup semantics alone, and only to be opened: an
// overwrite finds a file there. Its handle neither reads nor writes bytes.
HANDLE OpenDirectory(LPCSTR path, const std::string& name, DWORD access, DWORD shareMode,
                     DWORD disposition, DWORD flags) {
  if (disposition == CREATE_NEW) return Refuse(-1, ERROR_FILE_EXISTS);
  if (!(flags & FILE_FLAG_BACKUP_SEMANTICS)) return Refuse(-1, ERROR_ACCESS_DENIED);
  if (disposition != OPEN_EXISTING && disposition != OPEN_ALWAYS) return Refuse(-1, ERROR_FILE_EXISTS);
  struct stat info;
  int fd = OpenWithoutWaiting(name.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY, 0, &info);
  if (fd < 0) return Refuse(-1, PosixErrorToWin32(errno, name.c_str()));
  DWORD refusal = CheckOpened(fd, info, false, ShareAccess(access, flags), shareMode);
  if (refusal != ERROR_SUCCESS) return Refuse(fd, refusal);
  SetLastError(disposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return NewFileHandle(path, fd, access & ~kDataWrites, flags, info);
}

// Opens with `flags`. When they create, an existing file is tried first, so
// that whether it was there shows without a look of its own.
int OpenTelling(const std::string& name, int flags, struct stat* info, bool* existed) {
  const char* path = name.c_str();
  *existed = false;
  if (!(flags & O_CREAT) || (flags & O_EXCL)) return OpenWithoutWaiting(path, flags, 0666, info);
  int fd = OpenWithoutWaiting(path, flags & ~O_CREAT, 0, info);
  if (fd >= 0 || errno != ENOENT) {
    *existed = fd >= 0;
    return fd;
  }
  fd = OpenWithoutWaiting(path, flags | O_EXCL, 0666, info);
  if (fd >= 0 || errno != EEXIST) return fd;
  // Made by someone else in between: it is there now. Or a dangling link,
  // which a creating open makes the file it names.
  fd = OpenWithoutWaiting(path, flags & ~O_CREAT, 0, info);
  if (fd >= 0 || errno != ENOENT) {
    *existed = fd >= 0;
    return fd;
  }
  return OpenWithoutWaiting(path, flags, 0666, info);
}

KernelObject* FileObject(HANDLE file) { return LookUpHandle(file, HandleKind::File); }

bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether `name` still leads to the file open as `info`: a lock taken on a
// file that a rename has since put out of the name's place holds nothing
// that the name reaches. `now`: the file as the name shows it.
bool StillNamed(const std::string& name, const struct stat& info, struct stat* now) {
  *now = info;
  return S_ISDIR(info.st_mode) || (stat(name.c_str(), now) == 0 && SameFile(*now, info));
}

// What Windows refuses to replace with a move: a directory, a read-only
// file, a held file. Another name of the moved file itself is held by the
// move: what else holds it has met the move's access for deletion.
DWORD ReplaceRefusal(const std::string& name, const struct stat& info, const struct stat& source) {
  if (S_ISDIR(info.st_mode)) return ERROR_ACCESS_DENIED;
  if (!S_ISREG(info.st_mode)) return ERROR_SUCCESS;
  if (NoWriteBit(info)) return ERROR_ACCESS_DENIED;
  if (SameFile(info, source)) return ERROR_SUCCESS;
  return IsHeldElsewhere(name.c_str()) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

BOOL CopyThenDelete(LPCSTR existing, LPCSTR replacement, DWORD flags) {
  if (!CopyFileA(existing, replacement, !(flags & MOVEFILE_REPLACE_EXISTING))) return FALSE;
  return DeleteFileA(existing);
}

// rename() puts no directory in a file's place: the two trade names in one
// step, so that the name never stands empty, and the file then goes from
// the directory's old name. Where it cannot go, they trade back.
BOOL PutDirectoryOverFile(const std::string& from, const std::string& to) {
  if (systemCalls.renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0)
    return FailFromErrno(to.c_str());
  if (systemCalls.unlink(from.c_str()) == 0) return TRUE;
  int error = errno;
  systemCalls.renameat2(AT_FDCWD, to.c_str(), AT_FDCWD, from.c_str(), RENAME_EXCHANGE);
  errno = error;
  return FailFromErrno(from.c_str());
}

// A copy takes its source's permission bits and last-write time.
bool TakeModeAndTime(int target, const struct stat& source) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, source.st_mtim};
  return systemCalls.fchmod(target, source.st_mode & 07777) == 0 &&
         systemCalls.futimens(target, times) == 0;
}

// The close of a handle opened to delete its file: another handle of the
// file in this process takes the deletion over, else the name goes, if it
// still names the file.
void DeleteAtLastClose(KernelObject* closing) {
  struct stat own, named;
  if (systemCalls.fstat(closing->fd, &own) != 0) return;
  for (KernelObject* other : LiveHandles(HandleKind::File)) {
    struct stat info;
    if (other != closing && systemCalls.fstat(other->fd, &info) == 0 && SameFile(info, own)) {
      other->deleteOnClose = closing->deleteOnClose;
      return;
    }
  }
  const char* name = closing->deleteOnClose.c_str();
  if (lstat(name, &named) != 0 || !SameFile(named, own)) return;
  if (S_ISDIR(own.st_mode))
    systemCalls.rmdir(name);
  else
    systemCalls.unlink(name);
}

// The rights of an open: MAXIMUM_ALLOWED takes what the caller may do, no
// writing of data where it may not write (a read-only file, another's file,
// a read-only file system). Should the name change before the open, an open
// that writes is refused there, as any would be.
DWORD RightsOfOpen(const std::string& name, DWORD access) {
  DWORD granted = GrantedRights(access);
  if (!(access & MAXIMUM_ALLOWED)) return granted;
  struct stat info;
  if (stat(name.c_str(), &info) != 0) return granted;
  if (NoWriteBit(info) || faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0)
    granted &= ~kDataWrites;
  return granted;
}

}  // namespace

int win32_over_posix::OpenWithoutWaiting(const char* posixPath, int flags, mode_t mode, struct stat* info) {
  int fd = systemCalls.open(posixPath, flags | O_NONBLOCK, mode);
  if (fd < 0) return -1;
  int error = EACCES;
  if (systemCalls.fstat(fd, info) != 0) {
    error = errno;
  } else if (S_ISDIR(info->st_mode)) {
    return fd;
  } else if (S_ISREG(info->st_mode)) {
    // F_SETFL takes the status flags alone: of those the open set only
    // O_NONBLOCK.
    if (fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return fd;
    error = errno;
  }
  systemCalls.close(fd);
  errno = error;
  return -1;
}

bool win32_over_posix::CopyAll(int from, int to, off_t* copied) {
  char chunk[65536];
  *copied = 0;
  for (;;) {
    ssize_t got = RetryAfterSignal(systemCalls.read, from, chunk, sizeof chunk);
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t put = 0; put < got;) {
      ssize_t now =
          RetryAfterSignal(systemCalls.write, to, chunk + put, static_cast<size_t>(got - put));
      if (now < 0) return false;
      if (now == 0) {
        errno = ENOSPC;
        return false;
      }
      put += now;
      *copied += now;
    }
  }
}

// A name in a directory's form that is no directory never reaches the
// open; a directory found there goes its own way.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE) {
  std::string name;
  if (!path || !*path) return Refuse(-1, ERROR_PATH_NOT_FOUND);
  if (!IsDisposition(disposition)) return Refuse(-1, ERROR_INVALID_PARAMETER);
  if (!ToPosixPath(path, &name)) return INVALID_HANDLE_VALUE;
  if (name.back() == '/' && !IsDirectory(name))
    return Refuse(-1, DirectoryFormRefusal(name, disposition));
  access = RightsOfOpen(name, access);
  bool changes = (access & kDataWrites) || Truncates(disposition) ||
                 (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE);
  bool existed = false;
  struct stat info, opened;
  int fd = -1;
  // Windows checks sharing on the file it opens, in one step; here the lock
  // comes after the open, so a file renamed away in between is opened again.
  for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
    fd = OpenTelling(name, OpenFlags(access, disposition), &info, &existed);
    bool directory = fd < 0 ? errno == EISDIR : S_ISDIR(info.st_mode);
    if (directory) {
      if (fd >= 0) systemCalls.close(fd);
      return OpenDirectory(path, name, access, shareMode, disposition, flagsAndAttributes);
    }
    if (fd < 0) return Refuse(-1, PosixErrorToWin32(errno, name.c_str(), {kNoReader}));
    // A file this open made may be read-only already: it was made so.
    bool made = Creates(disposition) && !existed;
    DWORD refusal =
        CheckOpened(fd, info, changes && !made, ShareAccess(access, flagsAndAttributes), shareMode);
    if (refusal != ERROR_SUCCESS) return Refuse(fd, refusal);
    if (StillNamed(name, info, &opened)) break;
    systemCalls.close(fd);
    fd = -1;
  }
  if (fd < 0) return Refuse(-1, ERROR_SHARING_VIOLATION);
  // Truncate only once the lock is held: a file open elsewhere stays whole.
  // A file this open made is empty already.
  bool truncates = (disposition == CREATE_ALWAYS && existed) || disposition == TRUNCATE_EXISTING;
  if (truncates && systemCalls.ftruncate(fd, 0) != 0)
    return Refuse(fd, PosixErrorToWin32(errno, nullptr));
  if (Creates(disposition) && !existed) GiveNewFileAttributes(fd, info, flagsAndAttributes);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return NewFileHandle(path, fd, access, flagsAndAttributes, opened);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED) {
  if (done) *done = 0;
  KernelObject* object = FileObject(file);
  if (!object) return FALSE;
  if (!(object->access & FILE_READ_DATA)) return FailWith(ERROR_ACCESS_DENIED);
  DWORD total = 0;
  while (total < count) {
    ssize_t got = RetryAfterSignal(systemCalls.read, object->fd,
                                   static_cast<char*>(buffer) + total, count - total);
    if (got < 0) return FailFromErrno(nullptr, {kNoBytes});
    if (got == 0) break;
    total += static_cast<DWORD>(got);
    if (done) *done = total;
  }
  return TRUE;
}

// A write that moves nothing (no room left) fails as Windows' does.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED) {
  if (done) *done = 0;
  KernelObject* object = FileObject(file);
  if (!object) return FALSE;
  if (!(object->access & kDataWrites)) return FailWith(ERROR_ACCESS_DENIED);
  DWORD total = 0;
  while (total < count) {
    const char* from = static_cast<const char*>(buffer) + total;
    ssize_t put = RetryAfterSignal(systemCalls.write, object->fd, from, count - total);
    if (put == 0) return FailWith(ERROR_DISK_FULL);
    if (put < 0) return FailFromErrno(nullptr);
    total += static_cast<DWORD>(put);
    if (done) *done = total;
  }
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  KernelObject* object = FileObject(file);
  if (!object) return INVALID_SET_FILE_POINTER;
  if (method > FILE_END) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t move = distanceHigh
      ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                             static_cast<uint32_t>(distance))
      : distance;
  static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  off_t now = systemCalls.lseek(object->fd, move, whence[method]);
  if (now < 0) {
    FailFromErrno(nullptr, {kBeyondStart});
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(now) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(now);
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  KernelObject* object = FileObject(file);
  struct stat info;
  if (!object) return INVALID_FILE_SIZE;
  if (systemCalls.fstat(object->fd, &info) != 0) {
    FailFromErrno(nullptr);
    return INVALID_FILE_SIZE;
  }
  // A directory holds no bytes.
  uint64_t size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL SetEndOfFile(HANDLE file) {
  KernelObject* object = FileObject(file);
  if (!object) return FALSE;
  if (!(object->access & kDataWrites)) return FailWith(ERROR_INVALID_PARAMETER);
  off_t here = systemCalls.lseek(object->fd, 0, SEEK_CUR);
  return systemCalls.ftruncate(object->fd, here) == 0 ? TRUE : FailFromErrno(nullptr);
}

BOOL FlushFileBuffers(HANDLE file) {
  KernelObject* object = FileObject(file);
  if (!object) return FALSE;
  if (!(object->access & kDataWrites)) return FailWith(ERROR_ACCESS_DENIED);
  return systemCalls.fsync(object->fd) == 0 ? TRUE : FailFromErrno(nullptr);
}

// The handle goes in every case, as the descriptor does; an interrupted
// close has closed and lost nothing.
BOOL CloseHandle(HANDLE handle) {
  KernelObject* object = static_cast<KernelObject*>(handle);
  if (!LookUpHandle(handle, HandleKind::File) && !LookUpHandle(handle, HandleKind::Process) &&
      !LookUpHandle(handle, HandleKind::Mutex))
    return FALSE;
  if (!object->deleteOnClose.empty()) DeleteAtLastClose(object);
  bool closed = object->kind == HandleKind::Process || object->fd < 0 ||
                systemCalls.close(object->fd) == 0 || errno == EINTR;
  int error = errno;
  ForgetHandle(handle);
  if (closed) return TRUE;
  errno = error;
  return FailFromErrno(nullptr);
}

BOOL DeleteFileA(LPCSTR path) {
  std::string name;
  if (!ToPosixPath(path, &name)) return FALSE;
  struct stat info;
  if (lstat(name.c_str(), &info) != 0) return FailFromErrno(name.c_str());
  bool regular = S_ISREG(info.st_mode);
  if (S_ISDIR(info.st_mode) || (regular && NoWriteBit(info))) return FailWith(ERROR_ACCESS_DENIED);
  int deleting = -1;
  DWORD refusal = regular ? TakeDeleteAccess(name.c_str(), info, &deleting) : ERROR_SUCCESS;
  if (refusal != ERROR_SUCCESS) return FailWith(refusal);
  BOOL deleted = systemCalls.unlink(name.c_str()) == 0 ? TRUE : FailFromErrno(name.c_str());
  DropDeleteAccess(deleting);
  return deleted;
}

namespace {

// A name moved onto itself (the same entry) is renamed in place, as Windows
// does, whatever the flags. Onto another name of the same file, rename()
// would keep both names: the moved one goes, as it does on Windows.
BOOL MoveEntry(LPCSTR existing, LPCSTR replacement, const std::string& from,
               const std::string& to, const struct stat& source, DWORD flags) {
  struct stat info;
  bool exists = lstat(to.c_str(), &info) == 0;
  bool oneFile = exists && SameFile(source, info);
  bool itself = oneFile && (source.st_nlink == 1 || S_ISDIR(source.st_mode));
  bool replaces = exists && !itself;
  if (replaces && !(flags & MOVEFILE_REPLACE_EXISTING)) return FailWith(ERROR_ALREADY_EXISTS);
  DWORD refusal = replaces ? ReplaceRefusal(to, info, source) : ERROR_SUCCESS;
  if (refusal != ERROR_SUCCESS) return FailWith(refusal);
  if (replaces && oneFile)
    return systemCalls.unlink(from.c_str()) == 0 ? TRUE : FailFromErrno(from.c_str());
  if (replaces && S_ISDIR(source.st_mode)) return PutDirectoryOverFile(from, to);
  if (systemCalls.rename(from.c_str(), to.c_str()) == 0) return TRUE;
  bool copies = errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && S_ISREG(source.st_mode);
  return copies ? CopyThenDelete(existing, replacement, flags) : FailFromErrno(to.c_str());
}

}  // namespace

// The source is held for deletion from the first look until it has moved.
BOOL MoveFileExA(LPCSTR existing, LPCSTR replacement, DWORD flags) {
  std::string from, to;
  if (!ToPosixPath(existing, &from) || !ToPosixPath(replacement, &to)) return FALSE;
  struct stat source;
  if (lstat(from.c_str(), &source) != 0) return FailFromErrno(from.c_str());
  int moving = -1;
  bool holdable = S_ISREG(source.st_mode) || S_ISDIR(source.st_mode);
  DWORD refusal = holdable ? TakeDeleteAccess(from.c_str(), source, &moving) : ERROR_SUCCESS;
  if (refusal != ERROR_SUCCESS) return FailWith(refusal);
  BOOL moved = MoveEntry(existing, replacement, from, to, source, flags);
  DropDeleteAccess(moving);
  return moved;
}

namespace {

// The source's contents, permission bits and last-write time into the
// target, emptied first; ERROR_SHARING_VIOLATION, the target untouched,
// when the two are one file (under any of its names), as Windows refuses
// a copy onto the file it reads.
DWORD CopyBetween(int source, int target) {
  struct stat from, to;
  if (systemCalls.fstat(source, &from) != 0 || systemCalls.fstat(target, &to) != 0)
    return PosixErrorToWin32(errno, nullptr);
  if (SameFile(from, to)) return ERROR_SHARING_VIOLATION;
  off_t copied = 0;
  bool done = systemCalls.ftruncate(target, 0) == 0 && CopyAll(source, target, &copied) &&
              TakeModeAndTime(target, from);
  return done ? ERROR_SUCCESS : PosixErrorToWin32(errno, nullptr);
}

}  // namespace

// Copies contents, the permission bits (read-only with them) and the
// last-write time. As Windows does, the source is opened for reading sharing
// everything, the new file for writing sharing reads and writes. An existing
// file is emptied only once its open shows it is not the source.
BOOL CopyFileA(LPCSTR existing, LPCSTR newName, BOOL failIfExists) {
  HANDLE from = CreateFileA(existing, GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (from == INVALID_HANDLE_VALUE) return FALSE;
  DWORD disposition = failIfExists ? CREATE_NEW : OPEN_ALWAYS;
  HANDLE to = CreateFileA(newName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (to == INVALID_HANDLE_VALUE) {
    CloseHandle(from);
    return FALSE;
  }
  DWORD error = CopyBetween(FileObject(from)->fd, FileObject(to)->fd);
  CloseHandle(from);
  bool closed = CloseHandle(to);
  if (error != ERROR_SUCCESS) return FailWith(error);
  if (!closed) return FALSE;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
