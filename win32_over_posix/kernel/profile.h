// Private profile files: sections of key=value lines.
#pragma once

#include "win32_over_posix/types.h"

// Sets `key` of `section` in `file` to `value` (leading blanks dropped),
// creating the file, the section (at the end) or the key (after the
// section's last line that is not blank) as needed; a null `value` removes
// the key, a null `key` the whole section. Sections and keys are matched
// without regard to ASCII case or surrounding blanks; a replaced line keeps
// the key's spelling. Every other line stays byte for byte, new lines take
// the file's first line end (CR LF in a file without one). A relative
// `file` is taken from the working directory (Windows: the Windows
// folder). A null `section` is ERROR_FILE_NOT_FOUND, an empty `file`
// ERROR_ACCESS_DENIED, a null one ERROR_INVALID_PARAMETER (Windows writes
// to its own win.ini).
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
