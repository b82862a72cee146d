/*
 * Carries the Windows file calls on POSIX descriptors. CreateFileA converts the path, opens it,
 * checks and locks the result, truncates if asked and wraps the descriptor in a handle; the other
 * handle calls look that object up and work on its descriptor. A flock taken at opening stands in
 * for the share mode and lasts until the descriptor is closed, and deletion probes for it. The
 * lock is advisory, so it binds only programs that use flock too.
 */
#include "platform/posix/errors.h"
#include "platform/posix/files.h"
#include "platform/posix/internal.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Looks at the mode bits and not at what the caller may do, since root can open a 0444 file for
// writing.
bool NoWriteBit(const struct stat& info) { return (info.st_mode & 0222) == 0; }

// Tries an exclusive lock without waiting, which fails while another open of the file holds a
// shared or exclusive one, this process's own handles included. Closing drops the probe's lock.
// O_NONBLOCK keeps the open from waiting on a FIFO, and a file that cannot be opened counts as not
// held.
bool IsHeldElsewhere(const char* posixPath) {
  int fd = open(posixPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return held;
}

namespace {

// Truncation is left out on purpose: O_TRUNC would empty the file before its lock is held. Access
// with neither read nor write opens for reading.
int OpenFlags(DWORD access, DWORD disposition) {
  int flags = O_CLOEXEC;
  bool reads = access & GENERIC_READ, writes = access & GENERIC_WRITE;
  flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  if (disposition == CREATE_NEW) flags |= O_CREAT | O_EXCL;
  if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) flags |= O_CREAT;
  return flags;
}

// The error arrives already translated, so a change of errno by close cannot alter it.
HANDLE Refuse(int fd, DWORD error) {
  if (fd >= 0) close(fd);
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// Windows refuses a directory, a read-only file opened for writing (even to
// an administrator) and a file that another handle holds without sharing.
DWORD CheckOpened(int fd, DWORD access, DWORD shareMode) {
  struct stat info;
  if (fstat(fd, &info) != 0) return PosixErrorToWin32(errno, nullptr);
  if (S_ISDIR(info.st_mode)) return ERROR_ACCESS_DENIED;
  if ((access & GENERIC_WRITE) && NoWriteBit(info)) return ERROR_ACCESS_DENIED;
  // Share mode 0 excludes every other opener; any other value takes a shared lock, without telling
  // read sharing from write sharing. LOCK_NB reports a conflict at once instead of waiting.
  int lock = shareMode == 0 ? LOCK_EX : LOCK_SH;
  if (flock(fd, lock | LOCK_NB) != 0) return PosixErrorToWin32(errno, nullptr);
  return ERROR_SUCCESS;
}

// Opens with `flags`. When they create, an existing file is tried first, so
// that whether it was there shows without a look of its own.
int OpenTelling(const std::string& name, int flags, bool* existed) {
  *existed = false;
  // With O_EXCL a success already proves the file new. Without O_CREAT *existed stays false even
  // though the file was there.
  if (!(flags & O_CREAT) || (flags & O_EXCL)) return open(name.c_str(), flags, 0666);
  int fd = open(name.c_str(), flags & ~O_CREAT);
  if (fd >= 0 || errno != ENOENT) {
    *existed = fd >= 0;
    return fd;
  }
  // O_EXCL makes success mean that this very call created the file.
  fd = open(name.c_str(), flags | O_EXCL, 0666);
  if (fd >= 0 || errno != EEXIST) return fd;
  // Made by someone else in between: it is there now. Or a dangling link,
  // which a creating open makes the file it names.
  fd = open(name.c_str(), flags & ~O_CREAT);
  if (fd >= 0 || errno != ENOENT) {
    *existed = fd >= 0;
    return fd;
  }
  // For the dangling link O_EXCL must be absent, as it refuses any link; *existed stays false.
  return open(name.c_str(), flags, 0666);
}

KernelObject* FileObject(HANDLE file) { return LookUpHandle(file, HandleKind::File); }

}  // namespace

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD disposition, DWORD, HANDLE) {
  std::string name;
  if (!path || !*path) return Refuse(-1, ERROR_PATH_NOT_FOUND);
  if (!ToPosixPath(path, &name)) return INVALID_HANDLE_VALUE;
  bool existed = false;
  int fd = OpenTelling(name, OpenFlags(access, disposition), &existed);
  if (fd < 0) return Refuse(-1, PosixErrorToWin32(errno, name.c_str()));
  DWORD refusal = CheckOpened(fd, access, shareMode);
  if (refusal != ERROR_SUCCESS) return Refuse(fd, refusal);
  // Truncate only once the lock is held: a file open elsewhere stays whole.
  // A file this open made is empty already.
  bool truncates = (disposition == CREATE_ALWAYS && existed) || disposition == TRUNCATE_EXISTING;
  if (truncates && ftruncate(fd, 0) != 0) return Refuse(fd, PosixErrorToWin32(errno, nullptr));
  // A successful open also sets the last error, which tells CREATE_ALWAYS and OPEN_ALWAYS callers
  // whether the file was there.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return NewHandle(KernelObject{HandleKind::File, fd, 0, false, 0});
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED) {
  if (done) *done = 0;
  KernelObject* object = FileObject(file);
  if (!object) return FALSE;
  DWORD total = 0;
  // read may return less than asked, so the loop goes on until the count is full or the file ends.
  // Reaching the end is still TRUE, with *done below count; after an error *done keeps what was
  // read before it.
  while (total < count) {
    ssize_t got = read(object->fd, static_cast<char*>(buffer) + total, count - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FailFromErrno(nullptr);
    if (got == 0) break;
    total += static_cast<DWORD>(got);
    if (done) *done = total;
  }
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED) {
  if (done) *done = 0;
  KernelObject* object = FileObject(file);
  if (!object) return FALSE;
  DWORD total = 0;
  while (total < count) {
    ssize_t put = write(object->fd, static_cast<const char*>(buffer) + total, count - total);
    if (put < 0 && errno == EINTR) continue;
    // A write that takes nothing ends as a failure, since retrying could loop forever.
    if (put <= 0) return FailFromErrno(nullptr);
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
  // The low half is widened unsigned, so its top bit cannot spill into the high half: high 0 with
  // low -1 means 4294967295. Without a high half the distance is signed, and -1 moves back one
  // byte.
  int64_t move = distanceHigh
      ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                             static_cast<uint32_t>(distance))
      : distance;
  static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  off_t now = lseek(object->fd, move, whence[method]);
  if (now < 0) {
    SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : PosixErrorToWin32(errno, nullptr));
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(now) >> 32);
  // A position whose low half is 0xFFFFFFFF looks like INVALID_SET_FILE_POINTER; the cleared last
  // error tells them apart.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(now);
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  KernelObject* object = FileObject(file);
  struct stat info;
  if (!object) return INVALID_FILE_SIZE;
  if (fstat(object->fd, &info) != 0) {
    FailFromErrno(nullptr);
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(info.st_size);
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  // Cleared for the same reason: a size can have the low half INVALID_FILE_SIZE.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL SetEndOfFile(HANDLE file) {
  KernelObject* object = FileObject(file);
  if (!object) return FALSE;
  // The current position becomes the new end, so callers seek first. Beyond the old end the file
  // grows with zero bytes.
  off_t here = lseek(object->fd, 0, SEEK_CUR);
  return ftruncate(object->fd, here) == 0 ? TRUE : FailFromErrno(nullptr);
}

BOOL FlushFileBuffers(HANDLE file) {
  KernelObject* object = FileObject(file);
  if (!object) return FALSE;
  return fsync(object->fd) == 0 ? TRUE : FailFromErrno(nullptr);
}

BOOL CloseHandle(HANDLE handle) {
  KernelObject* object = static_cast<KernelObject*>(handle);
  // The cast pointer is not read until a lookup has accepted the handle as a file or a process.
  if (!LookUpHandle(handle, HandleKind::File) && !LookUpHandle(handle, HandleKind::Process))
    return FALSE;
  // Closing the descriptor also gives up its lock. The object is not read again after
  // ForgetHandle.
  if (object->kind == HandleKind::File) close(object->fd);
  ForgetHandle(handle);
  return TRUE;
}

BOOL DeleteFileA(LPCSTR path) {
  std::string name;
  if (!ToPosixPath(path, &name)) return FALSE;
  struct stat info;
  // lstat looks at the link itself, so a link to a directory or to nothing can be deleted without
  // touching its target.
  if (lstat(name.c_str(), &info) != 0) return FailFromErrno(name.c_str());
  bool regular = S_ISREG(info.st_mode);
  if (S_ISDIR(info.st_mode) || (regular && NoWriteBit(info))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Only regular files are probed, because opening a link would test the file behind it.
  if (regular && IsHeldElsewhere(name.c_str())) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  return unlink(name.c_str()) == 0 ? TRUE : FailFromErrno(name.c_str());
}
