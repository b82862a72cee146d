// The POSIX system calls whose failures the layer must handle, as one table
// of function pointers that tests may replace: the layer makes every call
// listed here through `systemCalls` (looks at names, such as lstat, and
// calls that cannot fail, such as free, it makes directly). A test can plan
// that the nth call of a kind fails with an errno, or that a read or write
// moves fewer bytes, and restores the table afterwards. Nothing outside the
// layer and its tests includes this.
#pragma once

#include <dirent.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>

struct file_clone_range;

struct SystemCallTable {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, size_t count);
  ssize_t (*write)(int fd, const void* buffer, size_t count);
  int (*close)(int fd);
  int (*fstat)(int fd, struct stat* info);
  int (*flock)(int fd, int operation);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*ftruncate)(int fd, off_t length);
  int (*fallocate)(int fd, int mode, off_t offset, off_t length);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fchmod)(int fd, mode_t mode);
  int (*futimens)(int fd, const struct timespec times[2]);
  int (*fsync)(int fd);
  int (*syncfs)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*mkdir)(const char* path, mode_t mode);
  int (*rmdir)(const char* path);
  DIR* (*opendir)(const char* path);
  struct dirent* (*readdir)(DIR* directory);
  ssize_t (*llistxattr)(const char* path, char* names, size_t size);
  ssize_t (*lgetxattr)(const char* path, const char* name, void* value, size_t size);
  ssize_t (*fgetxattr)(int fd, const char* name, void* value, size_t size);
  int (*setxattr)(const char* path, const char* name, const void* value, size_t size, int flags);
  int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
  // ioctl FICLONERANGE on `fd`, the destination.
  int (*ficlonerange)(int fd, const struct file_clone_range* range);
  void* (*malloc)(size_t size);
  void* (*calloc)(size_t count, size_t size);
  void* (*realloc)(void* bytes, size_t size);
};

// What the layer calls; the system's own calls until a test changes it.
extern SystemCallTable systemCalls;

// One kind per entry of the table, for planned faults.
enum class SystemCall {
  Open, Read, Write, Close, Fstat, Flock, Lseek, Ftruncate, Fallocate, Fchown, Fchmod,
  Futimens, Fsync, Syncfs, Rename, Unlink, Mkdir, Rmdir, Opendir, Readdir, Llistxattr, Lgetxattr, Fgetxattr,
  Setxattr, Fsetxattr, Ficlonerange, Malloc, Calloc, Realloc,
};

// The nth call of `call` from now on (1: the next) fails with errno `error`:
// -1 or null, nothing done, except that a failing close still closes, as
// close() does when it reports an error.
void FailSystemCall(SystemCall call, int nth, int error);
// The nth read or write from now on moves at most `limit` bytes.
void ShortenSystemCall(SystemCall call, int nth, size_t limit);
// Calls of `call` made since the table was last restored.
int SystemCallCount(SystemCall call);
// Every entry back to the system's own call, every planned fault dropped,
// every count back to 0.
void RestoreSystemCalls();
