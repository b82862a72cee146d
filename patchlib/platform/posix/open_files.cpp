// The descriptor limit on POSIX.
#include "patchlib/platform/open_files.h"

#include <sys/resource.h>

DWORD MostOpenFiles(void) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;  // the usual default
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 0xFFFFFFFFu) return 0xFFFFFFFFu;
  return static_cast<DWORD>(limit.rlim_cur);
}
