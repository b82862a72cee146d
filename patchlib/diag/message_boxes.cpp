/*
 * Shows ownerless message boxes, one with the caller's text, one with the system's.
 */
#include "patchlib/diag/message_boxes.h"

int ShowDebugBox(const char* text) {
  MessageBoxA(nullptr, text, "Debug", MB_OK);
  return 1;
}

void ShowLastErrorBox(void) {
  DWORD code = GetLastError();
  char* text = nullptr;
  // The system allocates the text and stores its address, so LocalFree must follow on success.
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  MessageBoxA(nullptr, length ? text : "", "Error", MB_ICONINFORMATION);
  if (length) LocalFree(text);
}
