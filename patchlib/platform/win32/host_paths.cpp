/*
 * Tells paths that begin with a drive letter, colon and separator from the rest.
 */
#include "patchlib/platform/host_paths.h"

namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

int IsHostFullPath(const char* path) {
  // Each test runs only if the last one held, so nothing past the NUL is read.
  return IsDriveLetter(path[0]) && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}
