/*
 * Gathers bytes in the caller's buffer and writes them to the file when more arrive than fit; the
 * last ones stay there until the caller drains it.
 */
#include "app/log_output.h"

#include "patchlib/files/file_io.h"

#include <string.h>

LogOutput StartLogOutput(HANDLE file, BYTE* buffer, DWORD size) {
  return LogOutput{buffer, size, file, 0, false};
}

void PutLogBytes(LogOutput* output, const void* bytes, DWORD length) {
  const BYTE* from = static_cast<const BYTE*>(bytes);
  while (length > 0) {
    if (output->used == output->size) DrainLogOutput(output);
    DWORD room = output->size - output->used;
    DWORD piece = length < room ? length : room;
    memcpy(output->buffer + output->used, from, piece);
    output->used += piece;
    from += piece;
    length -= piece;
  }
}

void DrainLogOutput(LogOutput* output) {
  DWORD done = 0;
  if (output->used && !output->failed)
    output->failed = !WriteBytes(output->file, output->buffer, output->used, &done) ||
                     done != output->used;
  // Emptied after a failed write too, so that PutLogBytes finds room again and its loop ends.
  output->used = 0;
}
