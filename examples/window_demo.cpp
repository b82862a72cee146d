// Opens a window of the library (kind 0 of the second family: visible,
// captioned, white) and says whether this is the first instance. A second
// run finds the first one's marked window, brings it to the front and ends.
#include "patchlib/window/process_services.h"
#include "patchlib/window/window_creation.h"

#include <stdio.h>

namespace {

const char kInstanceName[] = "patchrun-window-demo";

// Escape in the window ends the demo, also where no window manager offers
// a close button.
LRESULT CALLBACK DemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) DestroyWindow(window);
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main() {
  if (!ClaimSingleInstance(kInstanceName)) {
    printf("ClaimSingleInstance: 0, another instance runs; its window was brought to the front\n");
    return 0;
  }
  WindowSpec description = MakeWindowSpecEx("PatchrunDemo", "patchrun window demo", 0, DemoProc,
                                     GetModuleHandleA(nullptr), 0, 480, 320);
  HWND window = CreateSpecWindowEx(description);
  if (!window) {
    printf("ClaimSingleInstance: 1, but no window could be created (no display?)\n");
    return 1;
  }
  SetPropA(window, kInstanceName, window);
  printf("ClaimSingleInstance: 1, first instance; press Escape in its window (or close it) to end it\n");
  fflush(stdout);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0)
    DispatchMessageA(&message);
  return 0;
}
