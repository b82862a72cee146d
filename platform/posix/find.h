// Kernel directory-search, drive and error-mode calls.
#pragma once

#include "platform/posix/types.h"
