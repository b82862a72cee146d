// The help viewer: the desktop's opener shows a help file.
#pragma once

#include "win32_over_posix/types.h"

typedef uintptr_t ULONG_PTR;

#define HELP_QUIT 0x0002u
#define HELP_FORCEFILE 0x0009u

// HELP_FORCEFILE starts `xdg-open` on the file (found on PATH, no shell
// between, not waited for): non-zero once it runs; 0 when the file is
// missing or no opener can be started. HELP_QUIT has nothing to close and
// succeeds. Other commands are not supported (0).
BOOL WinHelpA(HWND owner, LPCSTR helpFile, UINT command, ULONG_PTR data);
