// Words for whoever started the program from a command line, about what it
// could not do: on POSIX a line on standard error, from the Windows tool
// nothing (see TellCommandLine).
#pragma once

#include "patchlib/platform/platform.h"

// "patchrun: " `what` " " `path` made full against the working directory
// ": " the system's text for `error`, then `after`.
void TellFileFailure(const char* what, const char* path, DWORD error, const char* after);
