/*
 * Parses decimal or 0x-prefixed text and formats floats and padded integers. FormatFloat first
 * settles the values whose integer part cannot go through an int, then prints that part and peels
 * off the fraction digit by digit. The padded formats are functions stamped from one template, one
 * per format string, and FormatIntPadded checks its index before calling through their table.
 */
#include "patchlib/text/numbers.h"

#include "patchlib/platform/c_runtime.h"

#include <string.h>

#include <cmath>
#include <utility>

namespace {

// Unvalidated: every byte counts as some digit.
LONG HexDigitValue(signed char v) {
  if (v >= 'a') return v - 87;
  if (v >= 'A') return v - 55;
  return v - 48;
}

const char* const kIntFormats[kIntFormatEntries] = {
    "%d",   "%01d", "%02d", "%03d", "%04d", "%05d", "%06d", "%07d", "%08d", "%09d", "%10d",
    "%11d", "%12d", "%13d", "%14d", "%15d", "%16d", "%17d", "%18d", "%19d", "%20d", "%21d",
    "%22d", "%23d", "%24d", "%25d", "%26d", "%27d", "%28d", "%29d", "%30d", "%31d",
};

// An IntFormatEntry is not told its index, so each format needs a function of its own with the
// index built in.
template <int index>
void FormatWithEntry(char* destination, LONG value) {
  wsprintfA(destination, kIntFormats[index], static_cast<int>(value));
}

template <int... indexes>
constexpr std::array<IntFormatEntry, sizeof...(indexes)> MakeEntries(
    std::integer_sequence<int, indexes...>) {
  return {FormatWithEntry<indexes>...};
}

const float kFloatIntLimit = 2147483648.0f;

// The text for a value whose integer part no int holds; null for the rest.
const char* OutOfRangeText(float value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0.0f ? "inf" : "-inf";
  if (value >= kFloatIntLimit) return ">=2147483648";
  if (value <= -kFloatIntLimit) return "<=-2147483648";
  return nullptr;
}

}  // namespace

// Only a leading 0 and a lowercase x select hexadecimal: "0X10" and "-0x10" go to atoi, which
// stops at the x and gives 0. "0xFFFFFFFF" wraps to -1.
LONG ParseInteger(const char* text) {
  if (text[0] != '0' || text[1] != 'x') return RuntimeAtoi(text);
  // Digit by digit from the front: the same wrapped sum as weights of 16^k
  // from the last digit back.
  DWORD sum = 0;
  for (const char* c = text + 2; *c != '\0'; ++c)
    sum = sum * 16 + static_cast<DWORD>(HexDigitValue(static_cast<signed char>(*c)));
  return static_cast<LONG>(sum);
}

void FormatFloat(char* destination, float value) {
  const char* outOfRange = OutOfRangeText(value);
  if (outOfRange) {
    strcpy(destination, outOfRange);
    return;
  }
  const char* sign = "";
  // Negative zero is not below zero, so it gets no sign.
  if (value < 0.0f) {
    sign = "-";
    value = value * -1.0f;
  }
  int integerPart = static_cast<int>(value);
  int length = wsprintfA(destination, "%s%d.", sign, integerPart);
  // The next digit is kept as the integer part of `rest`. For 2.5, `rest` starts at 5.0, writes
  // '5' and becomes 0, which ends the loop; a whole number still gets one '0'.
  float rest = (value - static_cast<float>(integerPart)) * 10.0f;
  for (int digits = 1;; ++digits) {
    int digit = static_cast<int>(rest);
    destination[length++] = static_cast<char>('0' + digit);
    rest = (rest - static_cast<float>(digit)) * 10.0f;
    if (digits == 10 || !(rest > 0.0f)) break;
  }
  destination[length] = '\0';
}

const std::array<IntFormatEntry, kIntFormatEntries> IntFormatTable =
    MakeEntries(std::make_integer_sequence<int, kIntFormatEntries>());

void FormatIntPadded(int index, char* destination, LONG value) {
  if (index < 0 || index >= kIntFormatEntries) {
    destination[0] = '\0';
    return;
  }
  IntFormatTable[index](destination, value);
}
