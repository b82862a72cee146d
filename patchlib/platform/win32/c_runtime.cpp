/*
 * Passes the runtime's random-number and decimal-parsing calls straight to the C library.
 */
#include "patchlib/platform/c_runtime.h"

#include <stdlib.h>

int RuntimeRand(void) { return rand(); }

void RuntimeSrand(unsigned int seed) { srand(seed); }

int RuntimeAtoi(const char* text) { return atoi(text); }
