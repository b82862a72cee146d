// The one seam to the operating system. Every system file takes its platform
// calls from here: the real Windows headers on Windows, our own POSIX layer
// (same names, types and values) everywhere else. Which of the two is the
// build's choice: its include path holds one backend's target/ folder.
#pragma once

#include "patchlib_target.h"
