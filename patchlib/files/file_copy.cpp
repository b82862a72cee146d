#include "patchlib/files/file_copy.h"

#include "patchlib/files/directory_search.h"
#include "patchlib/files/file_io.h"
#include "patchlib/files/global_block.h"
#include "patchlib/files/path_parts.h"

#include <string.h>

namespace {

// The path the copy writes: the destination, with the source's base name
// and extension behind it when it ends in a backslash (a whole character:
// the second byte of a double-byte one ends a file name). 0 when too long.
int WrittenPath(const char* source, const char* destination, char* written) {
  if (*LastCharacter(destination) != '\\') return JoinPathText(written, destination, "", "");
  char baseName[_MAX_FNAME], extension[_MAX_EXT];
  if (!SplitPath(source, nullptr, nullptr, baseName, extension)) return 0;
  return JoinPathText(written, destination, baseName, extension);
}

DWORD CopyToWrittenPath(const char* source, const char* written) {
  GlobalBlock block{};
  DWORD count = ReadFileToBlock(&block, GMEM_ZEROINIT, source);
  DWORD result = 0;
  // Opened but empty: the copy is made empty.
  if (count == 0 && block.inUse) CloseFile(CreateForWrite(written));
  if (count != 0 && WriteWholeFile(written, block.data, count)) result = count;
  BlockFree(&block);
  return result;
}

}  // namespace

int JoinPathText(char* path, const char* first, const char* second, const char* third) {
  size_t a = strlen(first), b = strlen(second), c = strlen(third);
  if (a + b + c >= MAX_PATH) {
    path[0] = '\0';
    return 0;
  }
  // `first` may be `path` itself (a listing handed its own base path).
  memmove(path, first, a);
  memcpy(path + a, second, b);
  memcpy(path + a + b, third, c + 1);
  return 1;
}

DWORD CopyFileToPath(const char* source, const char* destination) {
  char written[MAX_PATH];
  if (!WrittenPath(source, destination, written)) return 0;
  return CopyToWrittenPath(source, written);
}

DWORD CopyFileWithAttributes(const char* source, const char* destination, DWORD mask) {
  char written[MAX_PATH];
  if (!WrittenPath(source, destination, written)) return 0;
  DWORD result = CopyToWrittenPath(source, written);
  CopyFileAttributes(source, written, mask);
  return result;
}

// The separators are cut out and put back one by one, so that each call
// names the path up to the next one. The second byte of a double-byte
// character is no separator: cutting there would create a stray directory.
int MakeDirectories(const char* path) {
  char drive[_MAX_DRIVE], directory[_MAX_DIR], part[MAX_PATH];
  if (!SplitPath(path, drive, directory, nullptr, nullptr)) return 1;
  if (!MakePath(part, drive, directory, nullptr, nullptr)) return 1;
  size_t length = strlen(part), start = strlen(drive);
  for (size_t i = 0; i < length; i = NextCharacter(part, i))
    if (part[i] == '\\' && i >= start) part[i] = '\0';
  for (size_t i = 0; i + 1 < length; ++i) {
    if (part[i] != '\0') continue;
    part[i] = '\\';
    MakeDirectory(part);
  }
  return 1;
}
