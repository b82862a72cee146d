// The Windows tool has no console: what would go to one is not written, and
// its command line holds no options.
#include "patchlib/platform/command_line.h"

void TellCommandLine(const char*) {}

int AnswersCommandLineOptions() { return 0; }

void AnswerCommandLine(const char*) {}

void AnswerCommandLineBytes(const void*, size_t) {}

int CommandLineExitCode(int) { return 0; }
