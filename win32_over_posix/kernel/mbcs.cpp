// The C runtime's multibyte code page and its lead and trail byte tests.
// POSIX calls only (the locale's character set); no call here fails.
#include "win32_over_posix/kernel/mbcs.h"

#include <langinfo.h>
#include <locale.h>
#include <string.h>
#include <strings.h>

namespace {

bool IsShiftJisCharset(const char* name) {
  static const char* const names[] = {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J"};
  for (const char* candidate : names)
    if (strcasecmp(name, candidate) == 0) return true;
  return false;
}

// The Windows runtime starts on the system's ANSI code page; ours is the
// locale's character set. The runtime itself stays in the "C" locale.
int StartUpCodePage() {
  const char* previous = setlocale(LC_CTYPE, "");
  int codePage = previous && IsShiftJisCharset(nl_langinfo(CODESET)) ? 932 : 1252;
  setlocale(LC_CTYPE, "C");
  return codePage;
}

const int startUpCodePage = StartUpCodePage();
int currentCodePage = startUpCodePage;

}  // namespace

int _getmbcp(void) { return currentCodePage; }

int _setmbcp(int codePage) {
  if (codePage == _MB_CP_ANSI || codePage == _MB_CP_LOCALE) codePage = startUpCodePage;
  if (codePage != 932 && codePage != 1252) return -1;
  currentCodePage = codePage;
  return 0;
}

int _ismbblead(unsigned int c) {
  c &= 0xFF;
  if (currentCodePage != 932) return 0;
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

int _ismbbtrail(unsigned int c) {
  c &= 0xFF;
  if (currentCodePage != 932) return 0;
  return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

int _ismbcdigit(unsigned int c) {
  if (c < 0x100) return c >= '0' && c <= '9';
  if (currentCodePage != 932) return 0;
  c &= 0xFFFF;
  return c >= 0x824F && c <= 0x8258;
}
