// The POSIX build's system headers: our own layer of the same names.
#pragma once

#include "patchlib/platform/posix/win32.h"
