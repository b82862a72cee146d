// GlobalBlock: the library's growable byte buffer on the platform's
// global-memory heap, at least 256 bytes, locked once while in use. A record
// starts all zero (not in use); nothing releases it automatically.
//
// Also the three copies in the library's argument order: source,
// destination, count (the reverse of memcpy).
#pragma once

#include "patchlib/platform/platform.h"

struct GlobalBlock {
  HGLOBAL handle;  // meaningful only while inUse
  BYTE* data;      // from the one lock the block holds
  UINT flags;      // allocation flags, passed again to every reallocation
  LONG inUse;      // 1 while the record holds a live, locked block
};

// Releases an in-use block first; sizes below 256 become 256. 1, or 0 (the
// record is then not in use).
int BlockAlloc(GlobalBlock* block, UINT flags, DWORD size);
// The size as given, no minimum, with the flags given to BlockAlloc. On
// failure the old block stays whole. Without GMEM_MOVEABLE a block can only
// grow where it lies, so growing one may be refused. The bytes may move:
// take `data` afresh after a resize, and keep positions as offsets.
int BlockResize(GlobalBlock* block, DWORD size);
// 1 when freed; 0 when not in use or the platform refused (still in use).
int BlockFree(GlobalBlock* block);
// Asks the platform each time; reads only `handle`.
DWORD BlockSize(GlobalBlock block);
// Allocates `destination` (zero-filled) for the whole platform size of
// `source`, releasing what it held, and copies it: the destination's data, or
// null when the allocation failed. A block duplicated into itself is kept.
BYTE* BlockDuplicate(GlobalBlock source, GlobalBlock* destination);
// Reads the whole file into a new block: its size, or 0. An empty file
// leaves the block in use (256 bytes); a file that cannot be opened or is
// read short leaves it not in use. The bytes carry no terminator.
DWORD ReadFileToBlock(GlobalBlock* block, UINT flags, const char* path);

// Both return `destination`; only MoveBytes may be given overlapping ranges.
// With a count of 0 either pointer may be null.
void* CopyBytes(const void* source, void* destination, DWORD count);
void* MoveBytes(const void* source, void* destination, DWORD count);
// Copies from the source's data to the destination's: memmove when the
// ranges overlap, memcpy otherwise (ranges that only touch). The caller
// keeps both ranges inside their blocks. The destination's data.
BYTE* CopyBytesSafe(GlobalBlock source, GlobalBlock destination, DWORD count);
