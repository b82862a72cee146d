/*
 * Keeps elements in blocks of 1 << shift, reached through an array of block pointers that doubles
 * when full. AddChunk does the allocating on behalf of ReserveChunks, and the two adding functions
 * reserve before they move count. PieceLength tells them where a chunk ends: AppendToChunks splits
 * its bytes there, TakeInOnePiece skips to the next chunk.
 */
#include "app/chunks.h"

#include <new>
#include <string.h>

namespace {

DWORD ChunkBytes(const Chunks* chunks) { return chunks->elementBytes << chunks->shift; }

DWORD Capacity(const Chunks* chunks) { return chunks->chunkCount << chunks->shift; }

bool AddChunk(Chunks* chunks) {
  if (chunks->chunkCount == chunks->pointerRoom) {
    DWORD room = chunks->pointerRoom ? 2 * chunks->pointerRoom : 16;
    BYTE** grown = new (std::nothrow) BYTE*[room];
    if (!grown) return false;
    // Only the block pointers are copied, so addresses of elements stay valid.
    if (chunks->chunkCount) memcpy(grown, chunks->chunk, chunks->chunkCount * sizeof *grown);
    delete[] chunks->chunk;
    chunks->chunk = grown;
    chunks->pointerRoom = room;
  }
  BYTE* chunk = new (std::nothrow) BYTE[ChunkBytes(chunks)];
  if (!chunk) return false;
  chunks->chunk[chunks->chunkCount++] = chunk;
  return true;
}

}  // namespace

Chunks NewChunks(DWORD elementBytes, DWORD shift) {
  return Chunks{nullptr, 0, 0, elementBytes, shift, 0};
}

void ReleaseChunks(Chunks* chunks) {
  for (DWORD i = 0; i < chunks->chunkCount; ++i) delete[] chunks->chunk[i];
  delete[] chunks->chunk;
  *chunks = NewChunks(chunks->elementBytes, chunks->shift);
}

bool ReserveChunks(Chunks* chunks, DWORD count) {
  while (Capacity(chunks) < count)
    if (!AddChunk(chunks)) return false;
  return true;
}

DWORD ChunksInUse(const Chunks* chunks) { return chunks->count * chunks->elementBytes; }

bool AppendToChunks(Chunks* chunks, const void* bytes, DWORD length) {
  // The subtraction catches a count + length that would wrap around.
  if (length > 0xFFFFFFFFu - chunks->count || !ReserveChunks(chunks, chunks->count + length))
    return false;
  const BYTE* from = static_cast<const BYTE*>(bytes);
  while (length > 0) {
    DWORD piece = PieceLength(chunks, chunks->count, length);
    memcpy(ChunkElement(chunks, chunks->count), from, piece);
    chunks->count += piece;
    from += piece;
    length -= piece;
  }
  return true;
}

DWORD TakeInOnePiece(Chunks* chunks, DWORD length) {
  DWORD start = chunks->count;
  // With shift 16, 65530 bytes in use and length 10, six bytes are left in the chunk, so start
  // becomes 65536.
  if (PieceLength(chunks, start, length) < length)
    start = ((start >> chunks->shift) + 1) << chunks->shift;
  if (length > ChunkBytes(chunks) || !ReserveChunks(chunks, start + length)) return 0xFFFFFFFFu;
  chunks->count = start + length;
  return start;
}

DWORD PieceLength(const Chunks* chunks, DWORD index, DWORD length) {
  // With shift 3 and index 13 this is 8 - 5 = 3.
  DWORD left = (1u << chunks->shift) - (index & ((1u << chunks->shift) - 1));
  return left < length ? left : length;
}
