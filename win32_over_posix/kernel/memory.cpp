// Kernel global-memory calls over an allocator of our own. POSIX calls only
// (the C allocator, through the system-call table); failures report Windows
// codes as the rest of the layer does.
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/internal/kernel.h"
#include "win32_over_posix/kernel/memory.h"

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <unordered_map>

namespace {

struct GlobalObject {
  BYTE* bytes;
  SIZE_T size;   // as last asked for
  SIZE_T room;   // what `bytes` holds: a shrunk object keeps its room
  bool moveable;
  DWORD locks;   // moveable objects only
};

const SIZE_T kLargestObject = 0x7FFFFFFF;
// Windows' handle table holds this many moveable objects; a lock count
// stops at its largest.
const size_t kMostMoveableObjects = 65536;
const DWORD kMostLocks = 255;

size_t moveableObjects = 0;

// Every live object by its handle; a fixed object's handle is its bytes.
std::unordered_map<HGLOBAL, std::unique_ptr<GlobalObject>>& Objects() {
  static std::unordered_map<HGLOBAL, std::unique_ptr<GlobalObject>> objects;
  return objects;
}

GlobalObject* Find(HGLOBAL handle) {
  auto entry = Objects().find(handle);
  if (entry == Objects().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return entry->second.get();
}

HGLOBAL Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

HGLOBAL OutOfMemory() { return Fail(ERROR_NOT_ENOUGH_MEMORY); }

// Room for a new size: never 0 bytes, so that every object has an address.
SIZE_T RoomFor(SIZE_T size) { return size == 0 ? 1 : size; }

void ZeroAdded(GlobalObject* object, SIZE_T size, UINT flags) {
  if ((flags & GMEM_ZEROINIT) && size > object->size) {
    memset(object->bytes + object->size, 0, size - object->size);
  }
}

// Gives a fixed object that moved the handle of its new address.
HGLOBAL Rekey(HGLOBAL handle, GlobalObject* object) {
  if (object->moveable) return handle;
  auto entry = Objects().extract(handle);
  entry.key() = object->bytes;
  Objects().insert(std::move(entry));
  return object->bytes;
}

// An unlocked moveable object shrunk to nothing keeps its handle but no
// bytes: it cannot be locked until it is given a size again.
HGLOBAL Discard(HGLOBAL handle, GlobalObject* object) {
  free(object->bytes);
  object->bytes = nullptr;
  object->size = object->room = 0;
  return handle;
}

// GMEM_MODIFY changes the kind alone, never the size: with GMEM_MOVEABLE a
// fixed object becomes moveable, under a handle of its own, its bytes where
// they are.
HGLOBAL Modify(HGLOBAL handle, GlobalObject* object, UINT flags) {
  if (!(flags & GMEM_MOVEABLE) || object->moveable) return handle;
  if (moveableObjects == kMostMoveableObjects) return OutOfMemory();
  auto entry = Objects().extract(handle);
  entry.key() = object;
  Objects().insert(std::move(entry));
  object->moveable = true;
  ++moveableObjects;
  return object;
}

// Only a moveable object that is not locked goes to 0 bytes, and only where
// it may move: it is discarded. A locked one is refused without a word.
HGLOBAL ToNothing(HGLOBAL handle, GlobalObject* object, UINT flags) {
  if (object->locks > 0) return nullptr;
  if (!(flags & GMEM_MOVEABLE)) return Fail(ERROR_INVALID_PARAMETER);
  return Discard(handle, object);
}

}  // namespace

// A moveable object of 0 bytes is born discarded; a fixed one has 1 byte.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T size) {
  if (size > kLargestObject) return OutOfMemory();
  bool moveable = (flags & GMEM_MOVEABLE) != 0;
  if (moveable && moveableObjects == kMostMoveableObjects) return OutOfMemory();
  SIZE_T room = moveable && size == 0 ? 0 : RoomFor(size);
  void* bytes = nullptr;
  if (room > 0) {
    bytes = (flags & GMEM_ZEROINIT) ? systemCalls.calloc(1, room) : systemCalls.malloc(room);
    if (!bytes) return OutOfMemory();
  }
  std::unique_ptr<GlobalObject> object(
      new GlobalObject{static_cast<BYTE*>(bytes), room, room, moveable, 0});
  HGLOBAL handle = moveable ? static_cast<HGLOBAL>(object.get()) : bytes;
  Objects().emplace(handle, std::move(object));
  if (moveable) ++moveableObjects;
  return handle;
}

LPVOID GlobalLock(HGLOBAL handle) {
  GlobalObject* object = Find(handle);
  if (!object) return nullptr;
  if (!object->bytes) {
    SetLastError(ERROR_DISCARDED);
    return nullptr;
  }
  if (object->moveable && object->locks < kMostLocks) ++object->locks;
  return object->bytes;
}

// What is no moveable object's handle counts as a fixed block, whose
// unlock succeeds: a pointer is not looked at further.
BOOL GlobalUnlock(HGLOBAL handle) {
  if (!handle) return FailWith(ERROR_INVALID_HANDLE);
  auto entry = Objects().find(handle);
  if (entry == Objects().end() || !entry->second->moveable) return TRUE;
  GlobalObject* object = entry->second.get();
  if (object->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--object->locks == 0) SetLastError(ERROR_SUCCESS);
  return object->locks != 0;
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, SIZE_T size, UINT flags) {
  GlobalObject* object = Find(handle);
  if (!object) return nullptr;
  if (flags & GMEM_MODIFY) return Modify(handle, object, flags);
  if (flags & GMEM_DISCARDABLE) return Fail(ERROR_INVALID_PARAMETER);
  if (size > kLargestObject) return OutOfMemory();
  if (size == 0 && object->moveable) return ToNothing(handle, object, flags);
  if (size <= object->room) {
    ZeroAdded(object, size, flags);
    object->size = size;
    return handle;
  }
  bool mayMove = (flags & GMEM_MOVEABLE) || (object->moveable && object->locks == 0);
  if (!mayMove) return OutOfMemory();
  // realloc keeps the old bytes whole when it fails.
  void* bytes = systemCalls.realloc(object->bytes, RoomFor(size));
  if (!bytes) return OutOfMemory();
  object->bytes = static_cast<BYTE*>(bytes);
  object->room = RoomFor(size);
  ZeroAdded(object, size, flags);
  object->size = size;
  return Rekey(handle, object);
}

HGLOBAL GlobalFree(HGLOBAL handle) {
  GlobalObject* object = Find(handle);
  if (!object) return handle;
  if (object->moveable) --moveableObjects;
  free(object->bytes);
  Objects().erase(handle);
  return nullptr;
}

SIZE_T GlobalSize(HGLOBAL handle) {
  GlobalObject* object = Find(handle);
  return object ? object->size : 0;
}
