// Process-level services for a windowed program: a single-instance guard,
// a search for a visible window by class, forcing the cursor shown or
// hidden, the help viewer, and integer settings in private profile files.
// None keeps state of its own.
#pragma once

#include "patchlib/platform/platform.h"

// Inverted sense: 0 when a visible window of class `className` (compared
// case-sensitively on at most its first 31 characters) was found, its
// handle then in `*found`; 1 when none was, with 32766 in `*found`.
// Windows are visited top-level and child, in ascending handle order; the
// first visible match wins.
int FindVisibleWindowByClass(LPCSTR className, HWND* found);

// 1 when this process is the first holder of the name `name` (a named
// mutex, held until the process ends; a failure to create it counts as
// first too). 0 when another holder exists, this process included: the
// first top-level window, in Z order, that carries a property `name` is
// then restored when minimized, shown when hidden, and brought to the
// foreground with its last active popup. The first instance marks its main window itself (SetPropA).
int ClaimSingleInstance(LPCSTR name);

// Leave the cursor display counter at exactly 0 (shown) or -1 (hidden).
void ForceShowCursor(void);
void ForceHideCursor(void);

// The help viewer shows `helpFile` / is told this program no longer needs
// it. The WinHelpA result: non-zero on success.
BOOL ShowHelpFile(HWND owner, LPCSTR helpFile);
BOOL QuitHelp(HWND owner, LPCSTR helpFile);

// Writes `value` in decimal as `key` of `section` in the profile file
// `file`. The WritePrivateProfileStringA result: non-zero on success.
BOOL WriteIntSetting(LPCSTR section, LPCSTR key, int value, LPCSTR file);
