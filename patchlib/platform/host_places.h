// Where the host's programs read and write by convention: relative paths
// from the current folder or from the program's own, and a per-user folder
// for what a program keeps of its runs.
#pragma once

#include "patchlib/platform/platform.h"

// Whether a program takes relative paths from its own folder (Windows), or
// from the folder it was started in (POSIX).
int TakesPathsFromProgramFolder(void);

// The folder where `program` keeps what it writes of its runs for the
// running user, with its trailing separator, into `folder` (MAX_PATH
// bytes). Windows: "" (the working directory, the program's folder). POSIX:
// $XDG_STATE_HOME/`program`/, or ~/.local/state/`program`/ where that is
// unset or not a full path; missing folders on the way are made 0700, and
// the program's own must be a folder of the runner's that no one else may
// write. FALSE (last error set) when it cannot be used: `folder` still
// holds its path where that fits, else "".
BOOL FindStateFolder(const char* program, char* folder);
