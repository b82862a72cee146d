// The table of system calls the layer makes, on the system's own calls.
#include "patchlib/platform/posix/system_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// open() takes its mode through its variadic tail: a plain entry of the
// table's type.
int OpenWithMode(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

}  // namespace

#define PATCHLIB_SYSTEM_CALL_OWN(name, kind, result, parameters, own) own,
constexpr SystemCallTable kSystemsOwnCalls = {PATCHLIB_SYSTEM_CALLS(PATCHLIB_SYSTEM_CALL_OWN)};
#undef PATCHLIB_SYSTEM_CALL_OWN

SystemCallTable systemCalls = kSystemsOwnCalls;
