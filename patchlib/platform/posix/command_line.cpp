// A command-line program on POSIX answers its options and says on standard
// error why it did nothing or what it could not do.
#include "patchlib/platform/command_line.h"

#include <stdio.h>

void TellCommandLine(const char* line) {
  fputs(line, stderr);
  fputc('\n', stderr);
}

int AnswersCommandLineOptions() { return 1; }

void AnswerCommandLine(const char* text) {
  fputs(text, stdout);
  fflush(stdout);
}

void AnswerCommandLineBytes(const void* bytes, size_t length) {
  fwrite(bytes, 1, length, stdout);
}

int CommandLineExitCode(int status) {
  fflush(stdout);
  return status;
}
