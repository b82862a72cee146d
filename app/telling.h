// Words for whoever started the program from a command line, about what it
// could not do: on POSIX a line on standard error, from the Windows tool
// nothing (see TellCommandLine).
#pragma once

#include "patchlib/platform/platform.h"

// "patchrun: " `what` " " `path` made full against the working directory
// ": " `reason`.
void TellFileFailure(const char* what, const char* path, const char* reason);
// The same with the system's text for `error` as the reason, then `after`.
void TellSystemFailure(const char* what, const char* path, DWORD error, const char* after);
