// The Windows build's system headers, as platform.h takes them.
#pragma once

#include <windows.h>
#include <mbctype.h>
#include <mbstring.h>
#include <stdlib.h>
#include <stdio.h>
