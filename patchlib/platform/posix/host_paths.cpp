// How the host writes its own full paths. No system call at all.
#include "patchlib/platform/host_paths.h"

int IsHostFullPath(const char* path) { return path[0] == '/'; }
