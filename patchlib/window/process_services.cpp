#include "patchlib/window/process_services.h"

#include <stdint.h>

namespace {

// What a handle probe would leave behind after its last value.
const uintptr_t kLastProbedHandle = 0x7FFE;
const int kClassNameBuffer = 32;

bool IsVisibleOfClass(HWND window, LPCSTR className) {
  if (IsWindowVisible(window) != 1) return false;
  char name[kClassNameBuffer];
  if (GetClassNameA(window, name, sizeof name) == 0) return false;
  return lstrcmpA(name, className) == 0;
}

// The visible window of the class with the lowest handle value among
// `window` and everything after it at its level, children included.
HWND LowestMatch(HWND window, LPCSTR className, HWND best) {
  for (; window; window = GetWindow(window, GW_HWNDNEXT)) {
    bool lower = !best || reinterpret_cast<uintptr_t>(window) < reinterpret_cast<uintptr_t>(best);
    if (lower && IsVisibleOfClass(window, className)) best = window;
    best = LowestMatch(GetWindow(window, GW_CHILD), className, best);
  }
  return best;
}

void ActivateMarkedWindow(LPCSTR name) {
  for (HWND window = GetWindow(GetDesktopWindow(), GW_CHILD); window;
       window = GetWindow(window, GW_HWNDNEXT)) {
    if (!GetPropA(window, name)) continue;
    // A hidden window would be brought to the front unseen.
    if (IsIconic(window))
      ShowWindow(window, SW_RESTORE);
    else if (!IsWindowVisible(window))
      ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetForegroundWindow(GetLastActivePopup(window));
    return;
  }
}

// Calls ShowCursor until the counter is `target`, raising first when
// `raiseFirst`, then towards the target.
void DriveCursorCounter(int target, BOOL raiseFirst) {
  BOOL raise = raiseFirst;
  for (;;) {
    int counter = ShowCursor(raise);
    if (counter == target) return;
    raise = counter < target;
  }
}

}  // namespace

int FindVisibleWindowByClass(LPCSTR className, HWND* found) {
  // Window handles run past 32766: probing small values reaches a window
  // only through the 16-bit alias some systems accept, never the handle it
  // was created with, and X windows not at all. So the windows are visited;
  // the desktop window is one of them.
  HWND desktop = GetDesktopWindow();
  HWND best = IsVisibleOfClass(desktop, className) ? desktop : nullptr;
  best = LowestMatch(GetWindow(desktop, GW_CHILD), className, best);
  *found = best ? best : reinterpret_cast<HWND>(kLastProbedHandle);
  return best ? 0 : 1;
}

int ClaimSingleInstance(LPCSTR name) {
  // The handle stays open for the life of the process: that keeps the name.
  CreateMutexA(nullptr, TRUE, name);
  if (GetLastError() != ERROR_ALREADY_EXISTS) return 1;
  ActivateMarkedWindow(name);
  return 0;
}

void ForceShowCursor(void) { DriveCursorCounter(0, TRUE); }

void ForceHideCursor(void) { DriveCursorCounter(-1, FALSE); }

BOOL ShowHelpFile(HWND owner, LPCSTR helpFile) {
  return WinHelpA(owner, helpFile, HELP_FORCEFILE, 0);
}

BOOL QuitHelp(HWND owner, LPCSTR helpFile) { return WinHelpA(owner, helpFile, HELP_QUIT, 0); }

BOOL WriteIntSetting(LPCSTR section, LPCSTR key, int value, LPCSTR file) {
  char text[12];  // "-2147483648" and its NUL
  itoa(value, text, 10);
  return WritePrivateProfileStringA(section, key, text, file);
}
