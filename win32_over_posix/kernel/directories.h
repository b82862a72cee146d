// Kernel directory calls: the working directory, creating and removing
// directories, hard and symbolic links.
#pragma once

#include "win32_over_posix/types.h"

#define SYMBOLIC_LINK_FLAG_DIRECTORY 0x1u

BOOL SetCurrentDirectoryA(LPCSTR path);
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);
// The process's own working directory is refused (ERROR_SHARING_VIOLATION).
BOOL RemoveDirectoryA(LPCSTR path);
// A second name `link` for the existing file `existing`.
BOOL CreateHardLinkA(LPCSTR link, LPCSTR existing, LPSECURITY_ATTRIBUTES security);
// A symbolic link at `link` that leads to `target` (kept as given, in POSIX
// form); the directory flag changes nothing here.
BOOLEAN CreateSymbolicLinkA(LPCSTR link, LPCSTR target, DWORD flags);
