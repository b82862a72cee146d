#include "tests/posix/posix_support.h"
#include "tests/support.h"

#include <stdlib.h>

bool TakesRelativePathsFromProgram() { return false; }

std::string TraceFileOf(const std::string& programFolder) {
  return Join(Join(Join(programFolder, "state"), "patchrun"), "D.TXT");
}

std::string UseOwnTraceFile(const std::string& programFolder) {
  setenv("XDG_STATE_HOME", PosixPath(Join(programFolder, "state")).c_str(), 1);
  return TraceFileOf(programFolder);
}
