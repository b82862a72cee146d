// The table of system calls the layer makes, and the faults tests plan in
// it. POSIX calls only; a planned failure sets errno, which the layer then
// reads through its one errno-to-Windows table like any other.
#include "patchlib/platform/posix/system_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <type_traits>

namespace {

// Puts a counting wrapper in front of each call in the table. A call through systemCalls lands in
// a wrapper, which raises that kind's entry in counts, looks in plans for one due at the new
// count, and then fails with the planned errno, shortens the transfer or goes straight on to
// kSystemsOwn. FailSystemCall and ShortenSystemCall fill the same plans, and RestoreSystemCalls
// empties plans and counts together. Both tables are filled by position, so their entries must
// keep the order of the fields in SystemCallTable.
const SystemCallTable kSystemsOwn = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    ::read, ::write, ::close, ::fstat, ::flock, ::lseek, ::ftruncate, ::fallocate, ::fchown,
    ::fchmod, ::futimens, ::fsync, ::syncfs, ::rename, ::unlink, ::mkdir, ::rmdir, ::opendir, ::readdir, ::llistxattr,
    ::lgetxattr, ::fgetxattr, ::setxattr, ::fsetxattr,
    [](int fd, const struct file_clone_range* range) { return ::ioctl(fd, FICLONERANGE, range); },
    ::malloc, ::calloc, ::realloc,
};

// Sizes counts, so Realloc must stay the last kind.
const int kKinds = static_cast<int>(SystemCall::Realloc) + 1;
const int kMostPlans = 8;

struct Plan {
  SystemCall call;
  int due;       // the count of `call` at which it strikes
  int error;     // 0: a shortened transfer
  size_t limit;
};

int counts[kKinds];
Plan plans[kMostPlans];
// A spent plan keeps its slot until RestoreSystemCalls, but cannot strike again, as counts only
// rise until then.
int planCount;

// Counts the call and takes the plan due now, if any.
const Plan* Strike(SystemCall call) {
  int count = ++counts[static_cast<int>(call)];
  // If two plans are due at one count, the one added first wins.
  for (int i = 0; i < planCount; ++i)
    if (plans[i].call == call && plans[i].due == count) return &plans[i];
  return nullptr;
}

template <typename R>
R Failed(int error) {
  errno = error;
  if constexpr (std::is_pointer<R>::value)
    return nullptr;
  else
    return static_cast<R>(-1);
}

// Calls the system's own entry unless a planned failure is due.
template <typename F, F SystemCallTable::*entry, SystemCall call>
struct Counted;
// Matching the pointer type yields the result and argument types, so one template gives each plain
// entry a function of its exact signature.
template <typename R, typename... A, R (*SystemCallTable::*entry)(A...), SystemCall call>
struct Counted<R (*)(A...), entry, call> {
  static R Call(A... values) {
    const Plan* plan = Strike(call);
    if (plan && plan->error) return Failed<R>(plan->error);
    return (kSystemsOwn.*entry)(values...);
  }
};

template <typename Buffer, ssize_t (*SystemCallTable::*entry)(int, Buffer, size_t), SystemCall call>
ssize_t Transfer(int fd, Buffer buffer, size_t count) {
  const Plan* plan = Strike(call);
  if (plan && plan->error) return Failed<ssize_t>(plan->error);
  // With limit 3 and count 10 the real call moves at most 3 bytes; a limit of 10 or more changes
  // nothing.
  if (plan && plan->limit < count) count = plan->limit;
  return (kSystemsOwn.*entry)(fd, buffer, count);
}

int CountedClose(int fd) {
  const Plan* plan = Strike(SystemCall::Close);
  // Closed before the planned error is set, so the descriptor is not leaked and close cannot
  // overwrite that errno.
  int closed = kSystemsOwn.close(fd);
  return plan && plan->error ? Failed<int>(plan->error) : closed;
}

#define COUNTED(name, kind) \
  Counted<decltype(SystemCallTable::name), &SystemCallTable::name, SystemCall::kind>::Call

const SystemCallTable kCounted = {
    COUNTED(open, Open),
    Transfer<void*, &SystemCallTable::read, SystemCall::Read>,
    Transfer<const void*, &SystemCallTable::write, SystemCall::Write>,
    CountedClose,
    COUNTED(fstat, Fstat),
    COUNTED(flock, Flock),
    COUNTED(lseek, Lseek),
    COUNTED(ftruncate, Ftruncate),
    COUNTED(fallocate, Fallocate),
    COUNTED(fchown, Fchown),
    COUNTED(fchmod, Fchmod),
    COUNTED(futimens, Futimens),
    COUNTED(fsync, Fsync),
    COUNTED(syncfs, Syncfs),
    COUNTED(rename, Rename),
    COUNTED(unlink, Unlink),
    COUNTED(mkdir, Mkdir),
    COUNTED(rmdir, Rmdir),
    COUNTED(opendir, Opendir),
    COUNTED(readdir, Readdir),
    COUNTED(llistxattr, Llistxattr),
    COUNTED(lgetxattr, Lgetxattr),
    COUNTED(fgetxattr, Fgetxattr),
    COUNTED(setxattr, Setxattr),
    COUNTED(fsetxattr, Fsetxattr),
    COUNTED(ficlonerange, Ficlonerange),
    COUNTED(malloc, Malloc),
    COUNTED(calloc, Calloc),
    COUNTED(realloc, Realloc),
};

#undef COUNTED

void AddPlan(SystemCall call, int nth, int error, size_t limit) {
  if (planCount == kMostPlans || nth < 1) abort();
  // After 5 calls of a kind, nth 2 is due at count 7.
  plans[planCount++] = Plan{call, counts[static_cast<int>(call)] + nth, error, limit};
}

}  // namespace

SystemCallTable systemCalls = kCounted;

void FailSystemCall(SystemCall call, int nth, int error) { AddPlan(call, nth, error, 0); }

void ShortenSystemCall(SystemCall call, int nth, size_t limit) {
  // Only Transfer reads limit; for other kinds the plan would do nothing.
  if (call != SystemCall::Read && call != SystemCall::Write) abort();
  AddPlan(call, nth, 0, limit);
}

int SystemCallCount(SystemCall call) { return counts[static_cast<int>(call)]; }

void RestoreSystemCalls() {
  systemCalls = kCounted;
  planCount = 0;
  for (int& count : counts) count = 0;
}
