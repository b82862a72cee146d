// C-runtime calls whose POSIX C library namesakes answer differently: the
// system calls these names, which give the Windows runtime's answers on
// every target.
#pragma once

// The runtime's generator: 0 to 32767, the same sequence for the same seed;
// an unseeded generator starts as if seeded with 1.
int RuntimeRand(void);
void RuntimeSrand(unsigned int seed);

// atoi: leading white space, an optional sign, decimal digits; the value
// wraps around modulo 2^32 however long the digits run. 0 without a digit.
int RuntimeAtoi(const char* text);
