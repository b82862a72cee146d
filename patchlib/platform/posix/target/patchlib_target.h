// The POSIX build's system headers: our own layer of the same names.
#pragma once

#include "win32_over_posix/win32.h"
