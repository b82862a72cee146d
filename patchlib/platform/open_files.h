// How many files a process may have open at once.
#pragma once

#include "patchlib/platform/platform.h"

// The most files this process may have open at once: POSIX, its soft limit
// on descriptors (RLIMIT_NOFILE); 0xFFFFFFFF where no limit a run could
// reach is set (Windows, whose handles run to the millions).
DWORD MostOpenFiles(void);
