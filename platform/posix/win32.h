// The Win32 and C-runtime calls the system makes, provided over POSIX.
#pragma once

#include "platform/posix/types.h"
#include "platform/posix/errors.h"
#include "platform/posix/files.h"
#include "platform/posix/find.h"
#include "platform/posix/memory.h"
#include "platform/posix/paths.h"
#include "platform/posix/mbcs.h"
#include "platform/posix/process.h"

#include <stdio.h>
#include <stdlib.h>
