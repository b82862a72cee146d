// Kernel global-memory calls.
#pragma once

#include "platform/posix/types.h"
