// No limit on open files that a run could reach on Windows.
#include "patchlib/platform/open_files.h"

DWORD MostOpenFiles(void) { return 0xFFFFFFFFu; }
