/*
 * Gives the Windows answer: trailing dots of names are dropped.
 */
#include "tests/support.h"

bool NamesLoseTrailingDots() { return true; }
