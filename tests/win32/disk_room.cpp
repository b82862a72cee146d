/*
 * Gives the bytes left to the calling user, quotas counted.
 */
#include "tests/support.h"

ULONGLONG FreeDiskBytes(const std::string& dir) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExA(dir.c_str(), &available, nullptr, nullptr)) return 0;
  return available.QuadPart;
}
