// The Win32 and C-runtime calls the system makes, provided over POSIX.
#pragma once

#include "platform/posix/types.h"
#include "platform/posix/errors.h"
#include "platform/posix/attributes.h"
#include "platform/posix/directories.h"
#include "platform/posix/files.h"
#include "platform/posix/find.h"
#include "platform/posix/file_identity.h"
#include "platform/posix/memory.h"
#include "platform/posix/paths.h"
#include "platform/posix/mbcs.h"
#include "platform/posix/process.h"
#include "platform/posix/format.h"
#include "platform/posix/windows.h"
#include "platform/posix/mutex.h"
#include "platform/posix/profile.h"
#include "platform/posix/help.h"
#include "platform/posix/messages.h"
#include "platform/posix/dialogs.h"

#include <stdio.h>
#include <stdlib.h>
