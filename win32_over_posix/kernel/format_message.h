// The system's message texts for error codes, and the release of the text
// the call allocated.
#pragma once

#include "win32_over_posix/types.h"

#include <stdarg.h>

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define LANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define LANG_ENGLISH 0x09
#define SUBLANG_ENGLISH_US 0x01
#define MAKELANGID(primary, sub) ((WORD)((((WORD)(sub)) << 10) | (WORD)(primary)))
#define LANG_USER_DEFAULT MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)

// No text for that code.
#define ERROR_MR_MID_NOT_FOUND 317

// The English text (one language for every language id) that the system
// gives for `messageId`, ending in CR LF, for the codes this layer reports.
// Only FORMAT_MESSAGE_FROM_SYSTEM, with ALLOCATE_BUFFER (then `buffer` is
// taken as a char** that receives a text to hand to LocalFree) and
// IGNORE_INSERTS. Returns the text's length without the NUL, or 0 with the
// last error set: ERROR_MR_MID_NOT_FOUND for a code without text,
// ERROR_INSUFFICIENT_BUFFER when `size` bytes cannot hold it,
// ERROR_INVALID_PARAMETER for other flags or a null buffer that `size`
// says has room (Wine returns the length, writing nothing), and
// ERROR_NOT_ENOUGH_MEMORY for ALLOCATE_BUFFER with a null `buffer`. With
// ALLOCATE_BUFFER the pointer is null after a failure. No text for
// E_NOTIMPL or E_FAIL, which Windows has.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId,
                     LPSTR buffer, DWORD size, va_list* arguments);

// Releases a text that FormatMessageA allocated; returns null.
HLOCAL LocalFree(HLOCAL memory);
