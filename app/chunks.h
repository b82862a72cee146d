// Arrays that grow a chunk at a time: an element never moves once placed,
// nothing is copied as they grow, and they take what is in use and at most
// one chunk more. Emptied, they keep their chunks for the next use.
#pragma once

#include "patchlib/platform/platform.h"

struct Chunks {
  BYTE** chunk;
  DWORD chunkCount;    // chunks allocated
  DWORD pointerRoom;   // room in `chunk`
  DWORD elementBytes;
  DWORD shift;         // a chunk holds 1 << shift elements
  DWORD count;         // elements in use
};

// An empty array of elements of `elementBytes`, 1 << shift to a chunk.
Chunks NewChunks(DWORD elementBytes, DWORD shift);
void ReleaseChunks(Chunks* chunks);

// Room for `count` elements in all: false when memory is refused (nothing
// in use changes then).
bool ReserveChunks(Chunks* chunks, DWORD count);

inline BYTE* ChunkElement(const Chunks* chunks, DWORD index) {
  DWORD mask = (1u << chunks->shift) - 1;
  return chunks->chunk[index >> chunks->shift] + (index & mask) * chunks->elementBytes;
}

// The bytes in use, as counted against a bound.
DWORD ChunksInUse(const Chunks* chunks);

// Arrays of bytes (elementBytes 1). `length` bytes added behind those in
// use, across chunks: false when memory is refused.
bool AppendToChunks(Chunks* chunks, const void* bytes, DWORD length);
// `length` bytes (at most a chunk) in one piece behind those in use, the
// rest of a chunk too small for them left unused: their index, or
// 0xFFFFFFFF when memory is refused.
DWORD TakeInOnePiece(Chunks* chunks, DWORD length);
// The run of bytes from `index` on that lies in one chunk, at most `length`.
DWORD PieceLength(const Chunks* chunks, DWORD index, DWORD length);
