// The counting table the tests put under the POSIX layer, and the faults
// they plan in it. A planned failure sets errno, which the layer then reads
// through its one errno-to-Windows table like any other.
#include "win32_over_posix/tests/system_call_faults.h"

#include <errno.h>
#include <stdlib.h>

#include <type_traits>

namespace {

const int kMostPlans = 8;

struct Plan {
  SystemCall call;
  int due;    // the count of `call` at which it strikes
  int error;  // 0: a shortened transfer
  size_t limit;
};

int counts[kSystemCallKinds];
Plan plans[kMostPlans];
int planCount;

// Counts the call and takes the plan due now, if any.
const Plan* Strike(SystemCall call) {
  int count = ++counts[static_cast<int>(call)];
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
template <typename R, typename... A, R (*SystemCallTable::*entry)(A...), SystemCall call>
struct Counted<R (*)(A...), entry, call> {
  static R Call(A... values) {
    const Plan* plan = Strike(call);
    if (plan && plan->error) return Failed<R>(plan->error);
    return (kSystemsOwnCalls.*entry)(values...);
  }
};

template <typename Buffer, ssize_t (*SystemCallTable::*entry)(int, Buffer, size_t), SystemCall call>
ssize_t Transfer(int fd, Buffer buffer, size_t count) {
  const Plan* plan = Strike(call);
  if (plan && plan->error) return Failed<ssize_t>(plan->error);
  if (plan && plan->limit < count) count = plan->limit;
  return (kSystemsOwnCalls.*entry)(fd, buffer, count);
}

ssize_t PositionedRead(int fd, void* buffer, size_t count, off_t offset) {
  const Plan* plan = Strike(SystemCall::Pread);
  if (plan && plan->error) return Failed<ssize_t>(plan->error);
  if (plan && plan->limit < count) count = plan->limit;
  return kSystemsOwnCalls.pread(fd, buffer, count, offset);
}

int CountedClose(int fd) {
  const Plan* plan = Strike(SystemCall::Close);
  int closed = kSystemsOwnCalls.close(fd);
  return plan && plan->error ? Failed<int>(plan->error) : closed;
}

SystemCallTable CountedTable() {
#define COUNTED(name, kind, result, parameters, own) \
  Counted<decltype(SystemCallTable::name), &SystemCallTable::name, SystemCall::kind>::Call,
  SystemCallTable table = {PATCHLIB_SYSTEM_CALLS(COUNTED)};
#undef COUNTED
  table.read = Transfer<void*, &SystemCallTable::read, SystemCall::Read>;
  table.write = Transfer<const void*, &SystemCallTable::write, SystemCall::Write>;
  table.pread = PositionedRead;
  table.close = CountedClose;
  return table;
}

const SystemCallTable kCounted = CountedTable();

// The layer counts from the test program's start.
[[maybe_unused]] const bool kInstalled = (systemCalls = kCounted, true);

void AddPlan(SystemCall call, int nth, int error, size_t limit) {
  if (planCount == kMostPlans || nth < 1) abort();
  plans[planCount++] = Plan{call, counts[static_cast<int>(call)] + nth, error, limit};
}

}  // namespace

void FailSystemCall(SystemCall call, int nth, int error) { AddPlan(call, nth, error, 0); }

void ShortenSystemCall(SystemCall call, int nth, size_t limit) {
  if (call != SystemCall::Read && call != SystemCall::Pread && call != SystemCall::Write) abort();
  AddPlan(call, nth, 0, limit);
}

int SystemCallCount(SystemCall call) { return counts[static_cast<int>(call)]; }

void RestoreSystemCalls() {
  systemCalls = kCounted;
  planCount = 0;
  for (int& count : counts) count = 0;
}
