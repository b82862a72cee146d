// Block cloning on Windows is not used: ReFS alone offers it, with rules
// of its own (a destination sized beforehand, matching integrity streams),
// and neither Wine nor the machines the tests run on have it, so it could
// not be tried. Large files are copied.
#include "patchlib/platform/block_clone.h"

DWORD CloneBlockSize(HANDLE, HANDLE) { return 0; }

BOOL CloneFileRange(HANDLE, ULONGLONG, HANDLE, ULONGLONG, ULONGLONG) { return FALSE; }
