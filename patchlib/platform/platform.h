// The one seam to the operating system. Every system file takes its platform
// calls from here: the real Windows headers on Windows, our own POSIX layer
// (same names, types and values) everywhere else.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <mbctype.h>
#include <mbstring.h>
#include <stdlib.h>
#include <stdio.h>
#else
#include "patchlib/platform/posix/win32.h"
#endif
