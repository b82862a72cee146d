#include "patchlib/files/global_block.h"

#include "patchlib/files/file_io.h"

#include <stdint.h>
#include <string.h>

namespace {

const DWORD kSmallestBlock = 256;

}  // namespace

int BlockAlloc(GlobalBlock* block, UINT flags, DWORD size) {
  if (block->inUse) BlockFree(block);
  if (size < kSmallestBlock) size = kSmallestBlock;
  block->handle = GlobalAlloc(flags, size);
  if (!block->handle) return 0;
  block->data = static_cast<BYTE*>(GlobalLock(block->handle));
  if (!block->data) {
    GlobalFree(block->handle);
    return 0;
  }
  block->flags = flags;
  block->inUse = 1;
  return 1;
}

int BlockResize(GlobalBlock* block, DWORD size) {
  if (!block->inUse) return 0;
  GlobalUnlock(block->handle);
  HGLOBAL resized = GlobalReAlloc(block->handle, size, block->flags);
  if (!resized) {
    block->data = static_cast<BYTE*>(GlobalLock(block->handle));
    return 0;
  }
  block->handle = resized;
  block->data = static_cast<BYTE*>(GlobalLock(resized));
  return block->data != nullptr;
}

int BlockFree(GlobalBlock* block) {
  if (!block->inUse) return 0;
  GlobalUnlock(block->handle);
  if (GlobalFree(block->handle)) return 0;
  block->inUse = 0;
  return 1;
}

DWORD BlockSize(GlobalBlock block) { return static_cast<DWORD>(GlobalSize(block.handle)); }

BYTE* BlockDuplicate(GlobalBlock source, GlobalBlock* destination) {
  // Into itself: allocating first would release the bytes still to be copied.
  if (destination->inUse && destination->handle == source.handle) return destination->data;
  DWORD size = BlockSize(source);
  if (!BlockAlloc(destination, GMEM_ZEROINIT, size)) return nullptr;
  MoveBytes(source.data, destination->data, size);
  return destination->data;
}

// The size comes from the handle that reads the file: one open, not two.
// A file that cannot be opened still releases the record's old block, as
// the allocation for it would.
DWORD ReadFileToBlock(GlobalBlock* block, UINT flags, const char* path) {
  HANDLE file = OpenForRead(path);
  DWORD size = file == INVALID_HANDLE_VALUE ? 0 : SizeOfOpenFile(file);
  bool allocated = BlockAlloc(block, flags, size);
  if (file == INVALID_HANDLE_VALUE) {
    if (allocated) BlockFree(block);
    return 0;
  }
  DWORD done = 0;
  if (allocated) ReadBytes(file, block->data, size, &done);
  CloseFile(file);
  if (!allocated) return 0;
  if (done != size) {
    BlockFree(block);
    return 0;
  }
  return size;
}

// A count of 0 touches nothing, so the pointers may then be null (the data
// of a record never allocated), which memcpy and memmove do not allow.
void* CopyBytes(const void* source, void* destination, DWORD count) {
  return count == 0 ? destination : memcpy(destination, source, count);
}

void* MoveBytes(const void* source, void* destination, DWORD count) {
  return count == 0 ? destination : memmove(destination, source, count);
}

BYTE* CopyBytesSafe(GlobalBlock source, GlobalBlock destination, DWORD count) {
  uintptr_t s = reinterpret_cast<uintptr_t>(source.data);
  uintptr_t d = reinterpret_cast<uintptr_t>(destination.data);
  // The ranges overlap when they start closer together than count; ranges
  // that only touch take the plain copy.
  uintptr_t apart = s > d ? s - d : d - s;
  if (apart < count) return static_cast<BYTE*>(MoveBytes(source.data, destination.data, count));
  return static_cast<BYTE*>(CopyBytes(source.data, destination.data, count));
}
