/*
 * Asks statvfs for a file system's free room; 0 also means failure.
 */
#include "tests/posix/posix_support.h"
#include "tests/support.h"

#include <sys/statvfs.h>

ULONGLONG FreeDiskBytes(const std::string& dir) {
  struct statvfs room;
  if (statvfs(PosixPath(dir).c_str(), &room) != 0) return 0;
  // f_bavail leaves out blocks reserved for root.
  return static_cast<ULONGLONG>(room.f_bavail) * room.f_frsize;
}
