// wsprintfA, itoa and lstrcmpA, written from what the Windows calls answer: pure
// formatting into the caller's buffer, no POSIX call, no error path.
#include "win32_over_posix/kernel/format.h"

#include <stdarg.h>
#include <string.h>

namespace {

const size_t kOutputLimit = 1024;  // bytes, the NUL included
const size_t kDigitRoom = 33;      // 32 binary digits and a NUL

// The digits of `value` in `radix`, ending at the returned pointer's NUL.
const char* DigitsOf(uint64_t value, unsigned radix, bool upperCase, char (&room)[kDigitRoom]) {
  const char* digits = upperCase ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                 : "0123456789abcdefghijklmnopqrstuvwxyz";
  char* start = room + kDigitRoom - 1;
  *start = '\0';
  do {
    *--start = digits[value % radix];
    value /= radix;
  } while (value != 0);
  return start;
}

struct Output {
  char* bytes;
  size_t length;  // as far as the format reaches, past the limit too
};

void Put(Output* out, char c) {
  if (out->length < kOutputLimit - 1) out->bytes[out->length] = c;
  ++out->length;
}

void PutRepeated(Output* out, char c, int count) {
  for (int i = 0; i < count; ++i) Put(out, c);
}

void PutText(Output* out, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) Put(out, text[i]);
}

struct Conversion {
  bool leftAlign, alternate, zeroFill;
  int width, precision;
  unsigned bits;  // of a number's value
};

const unsigned kPointerBits = 8 * sizeof(void*);

int ReadCount(const char** format) {
  int count = 0;
  for (; **format >= '0' && **format <= '9'; ++*format)
    if (count <= static_cast<int>(kOutputLimit)) count = count * 10 + (**format - '0');
  return count;
}

// l and h change nothing; I64 and I32 name a number's width, I alone
// (whatever follows it) a pointer's.
unsigned ReadSize(const char** format) {
  if (**format == 'l' || **format == 'h') {
    ++*format;
    return 32;
  }
  if (**format != 'I') return 32;
  ++*format;
  if (strncmp(*format, "64", 2) != 0 && strncmp(*format, "32", 2) != 0) return kPointerBits;
  unsigned bits = **format == '6' ? 64 : 32;
  *format += 2;
  return bits;
}

// Flags in Windows' fixed order; width; precision; a size.
Conversion ReadConversion(const char** format) {
  Conversion conversion = {false, false, false, 0, 0, 32};
  conversion.leftAlign = **format == '-';
  if (conversion.leftAlign) ++*format;
  conversion.alternate = **format == '#';
  if (conversion.alternate) ++*format;
  conversion.zeroFill = **format == '0';
  while (**format == '0') ++*format;
  conversion.width = ReadCount(format);
  if (**format == '.') {
    ++*format;
    conversion.precision = ReadCount(format);
  }
  conversion.bits = ReadSize(format);
  return conversion;
}

int RoomLeft(const Output* out) {
  size_t stored = out->length < kOutputLimit - 1 ? out->length : kOutputLimit - 1;
  return static_cast<int>(kOutputLimit - 1 - stored);
}

// `body` is the text after any sign or prefix; `zeros` go in front of it.
// The first `uncounted` bytes of `lead` (a prefix "0x") stand outside the
// width. Near the limit the fill in front gives way first, spaces before
// zeros, so that the sign and digits are kept as far as they fit.
void PutField(Output* out, const Conversion& conversion, const char* lead, int uncounted,
              const char* body, size_t bodyLength, int zeros) {
  int leadLength = static_cast<int>(strlen(lead));
  int length = leadLength - uncounted + zeros + static_cast<int>(bodyLength);
  int pad = conversion.width > length ? conversion.width - length : 0;
  if (conversion.zeroFill && !conversion.leftAlign) {
    zeros += pad;
    pad = 0;
  }
  if (!conversion.leftAlign) {
    int excess = pad + zeros + leadLength + static_cast<int>(bodyLength) - RoomLeft(out);
    int spacesCut = excess > 0 ? (excess < pad ? excess : pad) : 0;
    pad -= spacesCut;
    excess -= spacesCut;
    if (excess > 0) zeros -= excess < zeros ? excess : zeros;
    PutRepeated(out, ' ', pad);
  }
  PutText(out, lead, leadLength);
  PutRepeated(out, '0', zeros);
  PutText(out, body, bodyLength);
  if (conversion.leftAlign) PutRepeated(out, ' ', pad);
}

// `value` holds conversion.bits bits. A sign counts in the width and the
// precision, the prefix of '#' in neither.
void PutNumber(Output* out, Conversion conversion, char kind, uint64_t value) {
  uint64_t sign = 1ull << (conversion.bits - 1);
  bool negative = (kind == 'd' || kind == 'i') && (value & sign);
  uint64_t magnitude = negative ? (0 - value) & (sign | (sign - 1)) : value;
  bool hex = kind == 'x' || kind == 'X';
  const char* prefix = kind == 'x' ? "0x" : "0X";
  const char* lead = negative ? "-" : conversion.alternate && hex ? prefix : "";
  int uncounted = negative ? 0 : static_cast<int>(strlen(lead));
  char room[kDigitRoom];
  const char* digits = DigitsOf(magnitude, hex ? 16 : 10, kind == 'X', room);
  int length = static_cast<int>(strlen(lead)) - uncounted + static_cast<int>(strlen(digits));
  int zeros = conversion.precision > length ? conversion.precision - length : 0;
  PutField(out, conversion, lead, uncounted, digits, strlen(digits), zeros);
}

// A pointer's digits, all of them, in upper case: its own width and zeros
// in front stand for any width or precision asked for.
void PutPointer(Output* out, Conversion conversion, uintptr_t value) {
  conversion.width = static_cast<int>(2 * sizeof(void*));
  conversion.precision = 0;
  conversion.zeroFill = true;
  conversion.bits = kPointerBits;
  PutNumber(out, conversion, 'X', value);
}

void PutString(Output* out, Conversion conversion, const char* text) {
  if (!text) text = "(null)";
  size_t length = strlen(text);
  size_t precision = static_cast<size_t>(conversion.precision);
  if (precision > 0 && precision < length) length = precision;
  conversion.zeroFill = false;
  PutField(out, conversion, "", 0, text, length, 0);
}

uint64_t NumberArgument(const Conversion& conversion, va_list* values) {
  if (conversion.bits == 64) return va_arg(*values, uint64_t);
  if (conversion.bits == kPointerBits) return va_arg(*values, uintptr_t);
  return va_arg(*values, uint32_t);
}

void PutConversion(Output* out, const char** format, va_list* values) {
  Conversion conversion = ReadConversion(format);
  char kind = **format;
  if (kind == '\0') return;
  ++*format;
  switch (kind) {
    case 'd': case 'i': case 'u': case 'x': case 'X':
      PutNumber(out, conversion, kind, NumberArgument(conversion, values));
      return;
    case 'p':
      PutPointer(out, conversion, reinterpret_cast<uintptr_t>(va_arg(*values, void*)));
      return;
    case 'c': case 'C': {
      char c = static_cast<char>(va_arg(*values, int));
      conversion.zeroFill = false;
      PutField(out, conversion, "", 0, &c, 1, 0);
      return;
    }
    case 's':
      PutString(out, conversion, va_arg(*values, const char*));
      return;
    default:
      Put(out, kind);
  }
}

}  // namespace

int wsprintfA(LPSTR output, LPCSTR format, ...) {
  Output out = {output, 0};
  va_list values;
  va_start(values, format);
  while (*format) {
    char c = *format++;
    if (c != '%') Put(&out, c);
    else if (*format == '%') Put(&out, *format++);
    else PutConversion(&out, &format, &values);
  }
  va_end(values);
  if (out.length < kOutputLimit - 1) {
    output[out.length] = '\0';
    return static_cast<int>(out.length);
  }
  output[kOutputLimit - 1] = '\0';
  return static_cast<int>(kOutputLimit);
}

char* itoa(int value, char* buffer, int radix) {
  buffer[0] = '\0';
  if (radix < 2 || radix > 36) return buffer;
  bool negative = radix == 10 && value < 0;
  uint32_t bits = static_cast<uint32_t>(value);
  char room[kDigitRoom];
  const char* digits = DigitsOf(negative ? 0u - bits : bits, radix, false, room);
  char* end = buffer;
  if (negative) *end++ = '-';
  memcpy(end, digits, strlen(digits) + 1);
  return buffer;
}

int lstrcmpA(LPCSTR first, LPCSTR second) {
  int order = strcmp(first ? first : "", second ? second : "");
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}
