// Uses a few operations of different parts of the library through their
// installed headers, and prints what they gave; the caller compares.
#include <patchlib/diag/diagnostics.h>
#include <patchlib/files/file_io.h>
#include <patchlib/files/log_append.h>
#include <patchlib/files/path_parts.h>
#include <patchlib/text/character_sets.h>
#include <patchlib/text/numbers.h>

#include <stdio.h>
#include <string.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR tail, int) {
  char path[260];
  if (!MakePath(path, nullptr, tail, "dump", "txt")) return 1;
  char number[23];
  FormatFloat(number, 2.5f);
  char word[] = "Patched";
  SetLogDirectory(tail);
  DeleteFileByName(path);
  int appended = AppendLogToken("dump.txt", "ABC def", 0);
  BYTE* contents = nullptr;
  DWORD size = ReadWholeFile(&contents, path);
  printf("path %s\n", strrchr(path, '\\') ? strrchr(path, '\\') : path);
  printf("float %s upper %s\n", number, ToUpperAscii(word));
  printf("token %d read %.*s\n", appended, static_cast<int>(size),
         contents ? reinterpret_cast<char*>(contents) : "");
  delete[] contents;
  return 0;
}
