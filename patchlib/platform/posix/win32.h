// The Win32 and C-runtime calls the system makes, provided over POSIX.
#pragma once

#include "patchlib/platform/posix/types.h"
#include "patchlib/platform/posix/kernel/errors.h"
#include "patchlib/platform/posix/kernel/attributes.h"
#include "patchlib/platform/posix/kernel/directories.h"
#include "patchlib/platform/posix/kernel/files.h"
#include "patchlib/platform/posix/kernel/find.h"
#include "patchlib/platform/posix/kernel/file_identity.h"
#include "patchlib/platform/posix/kernel/memory.h"
#include "patchlib/platform/posix/kernel/paths.h"
#include "patchlib/platform/posix/kernel/mbcs.h"
#include "patchlib/platform/posix/kernel/process.h"
#include "patchlib/platform/posix/kernel/format.h"
#include "patchlib/platform/posix/x11/windowing.h"
#include "patchlib/platform/posix/kernel/mutex.h"
#include "patchlib/platform/posix/kernel/profile.h"
#include "patchlib/platform/posix/x11/help.h"
#include "patchlib/platform/posix/kernel/messages.h"
#include "patchlib/platform/posix/x11/dialogs.h"

#include <stdio.h>
#include <stdlib.h>
