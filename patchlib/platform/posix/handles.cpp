// Kernel objects behind a HANDLE: which handles are live and what each
// stands for. No system call here.
#include "patchlib/platform/posix/errors.h"
#include "patchlib/platform/posix/internal.h"

#include <unordered_set>

namespace {

// Never destroyed: a handle left open lives until the process ends, as on
// Windows (a claimed mutex name, for one).
std::unordered_set<KernelObject*>& LiveObjects() {
  static std::unordered_set<KernelObject*>* live = new std::unordered_set<KernelObject*>;
  return *live;
}

}  // namespace

HANDLE NewHandle(const KernelObject& object) {
  KernelObject* copy = new KernelObject(object);
  LiveObjects().insert(copy);
  return copy;
}

KernelObject* LookUpHandle(HANDLE handle, HandleKind kind) {
  KernelObject* object = static_cast<KernelObject*>(handle);
  if (LiveObjects().count(object) == 0 || object->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

void ForgetHandle(HANDLE handle) {
  KernelObject* object = static_cast<KernelObject*>(handle);
  LiveObjects().erase(object);
  delete object;
}
