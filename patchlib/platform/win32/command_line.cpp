// The Windows tool has no console: what would go to one is not written.
#include "patchlib/platform/command_line.h"

void TellCommandLine(const char*) {}
