// The table of system calls the layer makes, on the system's own calls.
#include "win32_over_posix/internal/system_calls.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// open() and ioctl() take their last argument through a variadic tail:
// plain entries of the table's types.
int OpenWithMode(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int OpenAtWithMode(int directory, const char* path, int flags, mode_t mode) {
  return ::openat(directory, path, flags, mode);
}
int IoctlWithArgument(int fd, unsigned long request, void* argument) {
  return ::ioctl(fd, request, argument);
}
// FICLONERANGE on `fd`, the destination: an entry of its own, so that tests
// see the clones apart from the flag calls.
int CloneRange(int fd, const struct file_clone_range* range) {
  return ::ioctl(fd, FICLONERANGE, range);
}

// fcntl() with a record-lock command: the other commands take no lock.
int LockWithFcntl(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }

}  // namespace

#define PATCHLIB_SYSTEM_CALL_OWN(name, kind, result, parameters, own) own,
constexpr SystemCallTable win32_over_posix::kSystemsOwnCalls = {PATCHLIB_SYSTEM_CALLS(PATCHLIB_SYSTEM_CALL_OWN)};
#undef PATCHLIB_SYSTEM_CALL_OWN

SystemCallTable win32_over_posix::systemCalls = kSystemsOwnCalls;
