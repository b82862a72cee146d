/*
 * Gives fixed answers: 1, and an empty folder reported as success.
 */
#include "patchlib/platform/host_places.h"

int TakesPathsFromProgramFolder(void) { return 1; }

BOOL FindStateFolder(const char*, char* folder) {
  folder[0] = '\0';
  return TRUE;
}
