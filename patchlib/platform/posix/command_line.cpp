// A command-line program on POSIX says on standard error why it did nothing.
#include "patchlib/platform/command_line.h"

#include <stdio.h>

void TellCommandLine(const char* line) {
  fputs(line, stderr);
  fputc('\n', stderr);
}
