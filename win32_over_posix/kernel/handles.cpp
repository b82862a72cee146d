// Kernel objects behind a HANDLE: which handles are live and what each
// stands for. No system call here.
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/internal/kernel.h"

#include <unordered_set>

namespace {

// Never destroyed: a handle left open lives until the process ends, as on
// Windows (a claimed mutex name, for one).
std::unordered_set<KernelObject*>& LiveObjects() {
  static std::unordered_set<KernelObject*>* live = new std::unordered_set<KernelObject*>;
  return *live;
}

}  // namespace

KernelObject win32_over_posix::FileObjectOf(int fd, DWORD access) {
  KernelObject object{HandleKind::File, fd, 0, false, 0, GrantedRights(access), {}, {}};
  return object;
}

KernelObject win32_over_posix::ProcessObjectOf(pid_t pid) {
  KernelObject object{HandleKind::Process, -1, pid, false, 0, 0, {}, {}};
  return object;
}

KernelObject win32_over_posix::MutexObjectOf(int fd) {
  KernelObject object{HandleKind::Mutex, fd, 0, false, 0, 0, {}, {}};
  return object;
}

HANDLE win32_over_posix::NewHandle(const KernelObject& object) {
  KernelObject* copy = new KernelObject(object);
  LiveObjects().insert(copy);
  return copy;
}

KernelObject* win32_over_posix::LookUpHandle(HANDLE handle, HandleKind kind) {
  KernelObject* object = static_cast<KernelObject*>(handle);
  if (LiveObjects().count(object) == 0 || object->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

std::vector<KernelObject*> win32_over_posix::LiveHandles(HandleKind kind) {
  std::vector<KernelObject*> objects;
  for (KernelObject* object : LiveObjects())
    if (object->kind == kind) objects.push_back(object);
  return objects;
}

void win32_over_posix::ForgetHandle(HANDLE handle) {
  KernelObject* object = static_cast<KernelObject*>(handle);
  LiveObjects().erase(object);
  delete object;
}
