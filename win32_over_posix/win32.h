// The Win32 and C-runtime calls the system makes, provided over POSIX.
#pragma once

#include "win32_over_posix/types.h"
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/kernel/attributes.h"
#include "win32_over_posix/kernel/directories.h"
#include "win32_over_posix/kernel/files.h"
#include "win32_over_posix/kernel/find.h"
#include "win32_over_posix/kernel/file_identity.h"
#include "win32_over_posix/kernel/memory.h"
#include "win32_over_posix/kernel/path_names.h"
#include "win32_over_posix/kernel/mbcs.h"
#include "win32_over_posix/kernel/process.h"
#include "win32_over_posix/kernel/format.h"
#include "win32_over_posix/user/windowing.h"
#include "win32_over_posix/kernel/mutex.h"
#include "win32_over_posix/kernel/profile.h"
#include "win32_over_posix/user/help.h"
#include "win32_over_posix/kernel/format_message.h"
#include "win32_over_posix/user/dialogs.h"

#include <stdio.h>
#include <stdlib.h>
