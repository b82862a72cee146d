// The Windows runtime's generator and atoi, written from what they answer.
// No POSIX call and no error path: both are pure arithmetic.
#include "patchlib/platform/c_runtime.h"

#include <stdint.h>

namespace {

uint32_t generatorState = 1;

bool IsRuntimeSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int RuntimeRand(void) {
  generatorState = generatorState * 214013u + 2531011u;
  return static_cast<int>((generatorState >> 16) & 0x7FFF);
}

void RuntimeSrand(unsigned int seed) { generatorState = seed; }

// The C library's atoi saturates past 64 bits; Windows keeps the low 32.
int RuntimeAtoi(const char* text) {
  while (IsRuntimeSpace(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<uint32_t>(*text - '0');
  return static_cast<int>(negative ? 0u - value : value);
}
