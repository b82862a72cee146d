// Shows one box, dialog or window of the library per start, as asked on
// the command line, and prints what the call returned:
//
//   ui_demo debug [TEXT]     ShowDebugBox
//   ui_demo error            ShowLastErrorBox after opening a missing file
//   ui_demo open [NAME]      ChooseFileToOpen, or ShowOpenDialog starting with NAME
//   ui_demo save [NAME]      ChooseFileToSave, or ShowSaveDialog starting with NAME
//   ui_demo window KIND      CreateSpecWindowEx, kind 0 to 4
//   ui_demo window1 KIND     CreateSpecWindow, kind 0 or 1
//
// A window created hidden (its style has no WS_VISIBLE) is then shown; it
// shows its kind and client size, and Escape in it ends the program. Any
// other kind, or anything else, gets the usage line and exit code 2.
#include "patchlib/diag/message_boxes.h"
#include "patchlib/files/file_dialogs.h"
#include "patchlib/window/window_creation.h"

#include <stdio.h>
#include <string.h>

namespace {

const char kAllFiles[] = "All Files(*.*)\0*.*\0";

int Usage() {
  printf("usage: ui_demo debug [TEXT] | error | open [NAME] | save [NAME] | window 0-4 |"
         " window1 0-1\n");
  return 2;
}

void PrintChoice(const char* call, int result, const char* path) {
  if (result)
    printf("%s: 1, %s\n", call, path);
  else
    printf("%s: 0, nothing chosen\n", call);
}

int ShowDialog(bool save, const char* name) {
  char path[MAX_PATH] = "";
  if (!name) {
    int result = save ? ChooseFileToSave(nullptr, path) : ChooseFileToOpen(nullptr, path);
    PrintChoice(save ? "ChooseFileToSave" : "ChooseFileToOpen", result, path);
    return 0;
  }
  FileDialogRequest request = {nullptr, save ? "Save File" : "Open File", path, name, kAllFiles};
  int result = save ? ShowSaveDialog(request) : ShowOpenDialog(request);
  PrintChoice(save ? "ShowSaveDialog" : "ShowOpenDialog", result, path);
  return 0;
}

int ShowErrorBox() {
  const char missing[] = "no-such-file.txt";
  HANDLE file = CreateFileA(missing, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD error = GetLastError();
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  printf("CreateFileA(%s) failed, last error %lu\n", missing, static_cast<unsigned long>(error));
  fflush(stdout);
  // Printing may have touched the last error: the box shows the open's.
  SetLastError(error);
  ShowLastErrorBox();
  printf("ShowLastErrorBox: returned (no result)\n");
  return 0;
}

// What the window says of itself: the call and kind that made it.
char shownLabel[64];

void PaintLabel(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client = {0, 0, 0, 0};
  GetClientRect(window, &client);
  char size[48];
  snprintf(size, sizeof size, "client area %ld x %ld", static_cast<long>(client.right),
           static_cast<long>(client.bottom));
  const char* lines[] = {shownLabel, size, "Escape ends the demo"};
  int y = 12;
  for (const char* line : lines) {
    TextOutA(dc, 12, y, line, static_cast<int>(strlen(line)));
    y += 20;
  }
  EndPaint(window, &paint);
}

LRESULT CALLBACK DemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PaintLabel(window);
    return 0;
  }
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) DestroyWindow(window);
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(window, message, wParam, lParam);
}

int ShowWindowOfKind(bool firstFamily, int kind) {
  char title[64];
  snprintf(title, sizeof title, "patchrun ui demo %s kind %d", firstFamily ? "window1" : "window",
           kind);
  snprintf(shownLabel, sizeof shownLabel, "%s kind %d",
           firstFamily ? "CreateSpecWindow" : "CreateSpecWindowEx", kind);
  HINSTANCE instance = GetModuleHandleA(nullptr);
  HWND window = nullptr;
  if (firstFamily) {
    WindowSpec description =
        MakeWindowSpec("PatchrunUiDemo", title, kind, DemoProc, instance, 480, 320);
    window = CreateSpecWindow(&description);
  } else {
    WindowSpec description =
        MakeWindowSpecEx("PatchrunUiDemo", title, kind, DemoProc, instance, 0, 480, 320);
    window = CreateSpecWindowEx(description);
  }
  printf("%s: %s", shownLabel, window ? "a window" : "null (no display?)\n");
  if (!window) return 1;
  printf(", visible %d", IsWindowVisible(window) ? 1 : 0);
  if (!IsWindowVisible(window)) {
    ShowWindow(window, SW_SHOW);
    printf(", shown by ShowWindow");
  }
  printf("; press Escape in it to end\n");
  fflush(stdout);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0)
    DispatchMessageA(&message);
  return 0;
}

// The kind an argument names, from 0 to `last`; -1 for anything else.
int KindNamed(const char* argument, int last) {
  if (!argument || argument[0] < '0' || argument[0] > '0' + last || argument[1]) return -1;
  return argument[0] - '0';
}

int ShowWindowNamed(bool firstFamily, const char* argument) {
  int kind = KindNamed(argument, firstFamily ? 1 : 4);
  return kind < 0 ? Usage() : ShowWindowOfKind(firstFamily, kind);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const char* what = argv[1];
  const char* argument = argc > 2 ? argv[2] : nullptr;
  if (strcmp(what, "debug") == 0) {
    printf("ShowDebugBox: %d\n", ShowDebugBox(argument ? argument : "Hello from patchlib"));
    return 0;
  }
  if (strcmp(what, "error") == 0) return ShowErrorBox();
  if (strcmp(what, "open") == 0) return ShowDialog(false, argument);
  if (strcmp(what, "save") == 0) return ShowDialog(true, argument);
  if (strcmp(what, "window") == 0) return ShowWindowNamed(false, argument);
  if (strcmp(what, "window1") == 0) return ShowWindowNamed(true, argument);
  return Usage();
}
