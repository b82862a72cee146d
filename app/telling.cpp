#include "app/telling.h"

#include "patchlib/platform/command_line.h"

#include <stdio.h>
#include <string.h>

void TellFileFailure(const char* what, const char* path, const char* reason) {
  char fullPath[MAX_PATH];
  DWORD length = GetFullPathNameA(path, sizeof fullPath, fullPath, nullptr);
  if (length == 0 || length >= sizeof fullPath) snprintf(fullPath, sizeof fullPath, "%s", path);
  char line[sizeof fullPath + 512];
  snprintf(line, sizeof line, "patchrun: %s %s: %s", what, fullPath, reason);
  TellCommandLine(line);
}

void TellSystemFailure(const char* what, const char* path, DWORD error, const char* after) {
  char reason[256] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                 reason, sizeof reason, nullptr);
  reason[strcspn(reason, "\r\n")] = '\0';
  char because[sizeof reason + 128];
  snprintf(because, sizeof because, "%s%s", reason, after);
  TellFileFailure(what, path, because);
}
