// Kernel directory calls: the working directory, creating and removing
// directories, symbolic links.
#pragma once

#include "patchlib/platform/posix/types.h"

#define SYMBOLIC_LINK_FLAG_DIRECTORY 0x1u

BOOL SetCurrentDirectoryA(LPCSTR path);
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryA(LPCSTR path);
// A symbolic link at `link` that leads to `target` (kept as given, in POSIX
// form); the directory flag changes nothing here.
BOOLEAN CreateSymbolicLinkA(LPCSTR link, LPCSTR target, DWORD flags);
