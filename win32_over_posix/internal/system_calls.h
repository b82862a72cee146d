// The POSIX system calls whose failures the layer must handle, as one table
// of function pointers: the layer makes every call listed here through
// `systemCalls`, and nowhere directly (looks at names, such as lstat, and
// calls that cannot fail, such as free, it makes directly). The product
// runs on the system's own calls; tests swap in a table of their own to
// make a call fail or a transfer come up short. Nothing outside the layer
// and its tests includes this, and it is not installed.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/vfs.h>

// fcntl's record-lock commands (F_OFD_SETLK, F_OFD_GETLK) take one.
struct flock;

// The one list: each entry's name, its kind for tests, its result and
// parameters, and the system's own function behind it.
#define PATCHLIB_SYSTEM_CALLS(X)                                                              \
  X(open, Open, int, (const char* path, int flags, mode_t mode), OpenWithMode)              \
  X(read, Read, ssize_t, (int fd, void* buffer, size_t count), ::read)                      \
  X(pread, Pread, ssize_t, (int fd, void* buffer, size_t count, off_t offset), ::pread)     \
  X(write, Write, ssize_t, (int fd, const void* buffer, size_t count), ::write)             \
  X(close, Close, int, (int fd), ::close)                                                   \
  X(fstat, Fstat, int, (int fd, struct stat* info), ::fstat)                                \
  X(fstatfs, Fstatfs, int, (int fd, struct statfs* info), ::fstatfs)                        \
  X(fstatvfs, Fstatvfs, int, (int fd, struct statvfs* info), ::fstatvfs)                    \
  X(ioctl, Ioctl, int, (int fd, unsigned long request, void* argument), IoctlWithArgument)  \
  X(flock, Flock, int, (int fd, int operation), ::flock)                                    \
  X(fcntlLock, FcntlLock, int, (int fd, int command, struct flock* lock), LockWithFcntl)    \
  X(lseek, Lseek, off_t, (int fd, off_t offset, int whence), ::lseek)                       \
  X(ftruncate, Ftruncate, int, (int fd, off_t length), ::ftruncate)                         \
  X(fallocate, Fallocate, int, (int fd, int mode, off_t offset, off_t length), ::fallocate) \
  X(fchown, Fchown, int, (int fd, uid_t owner, gid_t group), ::fchown)                      \
  X(fchmod, Fchmod, int, (int fd, mode_t mode), ::fchmod)                                   \
  X(futimens, Futimens, int, (int fd, const struct timespec times[2]), ::futimens)          \
  X(fsync, Fsync, int, (int fd), ::fsync)                                                   \
  X(syncfs, Syncfs, int, (int fd), ::syncfs)                                                \
  X(rename, Rename, int, (const char* from, const char* to), ::rename)                      \
  X(renameat2, Renameat2, int,                                                              \
    (int fromDirectory, const char* from, int toDirectory, const char* to, unsigned int flags), \
    ::renameat2)                                                                            \
  X(unlink, Unlink, int, (const char* path), ::unlink)                                      \
  X(mkdir, Mkdir, int, (const char* path, mode_t mode), ::mkdir)                            \
  X(rmdir, Rmdir, int, (const char* path), ::rmdir)                                         \
  X(opendir, Opendir, DIR*, (const char* path), ::opendir)                                  \
  X(readdir, Readdir, struct dirent*, (DIR * directory), ::readdir)                         \
  X(flistxattr, Flistxattr, ssize_t, (int fd, char* names, size_t size), ::flistxattr)     \
  X(lgetxattr, Lgetxattr, ssize_t,                                                          \
    (const char* path, const char* name, void* value, size_t size), ::lgetxattr)            \
  X(fgetxattr, Fgetxattr, ssize_t, (int fd, const char* name, void* value, size_t size),    \
    ::fgetxattr)                                                                            \
  X(setxattr, Setxattr, int,                                                                \
    (const char* path, const char* name, const void* value, size_t size, int flags),        \
    ::setxattr)                                                                             \
  X(fsetxattr, Fsetxattr, int,                                                              \
    (int fd, const char* name, const void* value, size_t size, int flags), ::fsetxattr)     \
  X(ficlonerange, Ficlonerange, int, (int fd, const struct file_clone_range* range),          \
    CloneRange)                                                                             \
  X(getrandom, Getrandom, ssize_t, (void* buffer, size_t length, unsigned int flags),      \
    ::getrandom)                                                                            \
  X(chdir, Chdir, int, (const char* path), ::chdir)                                         \
  X(symlink, Symlink, int, (const char* target, const char* link), ::symlink)               \
  X(openat, Openat, int, (int directory, const char* path, int flags, mode_t mode),        \
    OpenAtWithMode)                                                                         \
  X(malloc, Malloc, void*, (size_t size), ::malloc)                                         \
  X(calloc, Calloc, void*, (size_t count, size_t size), ::calloc)                           \
  X(realloc, Realloc, void*, (void* bytes, size_t size), ::realloc)

struct file_clone_range;

namespace win32_over_posix {

struct SystemCallTable {
#define PATCHLIB_SYSTEM_CALL_ENTRY(name, kind, result, parameters, own) result(*name) parameters;
  PATCHLIB_SYSTEM_CALLS(PATCHLIB_SYSTEM_CALL_ENTRY)
#undef PATCHLIB_SYSTEM_CALL_ENTRY
};

// The system's own calls, entry by entry.
extern const SystemCallTable kSystemsOwnCalls;
// What the layer calls: kSystemsOwnCalls (constant-initialized, so before
// any constructor runs) unless a test swapped it.
extern SystemCallTable systemCalls;

// One kind per entry, in the table's order, for tests that plan faults.
enum class SystemCall {
#define PATCHLIB_SYSTEM_CALL_KIND(name, kind, result, parameters, own) kind,
  PATCHLIB_SYSTEM_CALLS(PATCHLIB_SYSTEM_CALL_KIND)
#undef PATCHLIB_SYSTEM_CALL_KIND
};
const int kSystemCallKinds = static_cast<int>(SystemCall::Realloc) + 1;

// Calls `call` with `values` again for as long as it is interrupted by a
// signal before it did anything (-1 with EINTR). Not for close, which has
// closed the descriptor even then.
template <typename Call, typename... Values>
auto RetryAfterSignal(Call call, Values... values) -> decltype(call(values...)) {
  for (;;) {
    auto result = call(values...);
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace win32_over_posix

// The layer's own files name its internals unqualified.
using namespace win32_over_posix;
