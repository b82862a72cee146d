/*
 * Answers false for POSIX, where a file name keeps its trailing dots.
 */
#include "tests/support.h"

bool NamesLoseTrailingDots() { return false; }
