// The Win32 and C-runtime calls the system makes, provided over POSIX.
#pragma once

#include "patchlib/platform/posix/types.h"
#include "patchlib/platform/posix/errors.h"
#include "patchlib/platform/posix/attributes.h"
#include "patchlib/platform/posix/directories.h"
#include "patchlib/platform/posix/files.h"
#include "patchlib/platform/posix/find.h"
#include "patchlib/platform/posix/file_identity.h"
#include "patchlib/platform/posix/memory.h"
#include "patchlib/platform/posix/paths.h"
#include "patchlib/platform/posix/mbcs.h"
#include "patchlib/platform/posix/process.h"
#include "patchlib/platform/posix/format.h"
#include "patchlib/platform/posix/windows.h"
#include "patchlib/platform/posix/mutex.h"
#include "patchlib/platform/posix/profile.h"
#include "patchlib/platform/posix/help.h"
#include "patchlib/platform/posix/messages.h"
#include "patchlib/platform/posix/dialogs.h"

#include <stdio.h>
#include <stdlib.h>
