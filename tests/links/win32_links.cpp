/*
 * Makes the link through CreateSymbolicLinkA, found by name at run time, and reports success only
 * when the new name proves to be a reparse point.
 */
#include "tests/links/links.h"

#include <windows.h>

bool MakeDirectoryLink(const std::string& link, const std::string& target) {
  typedef BOOLEAN(WINAPI * MakeLink)(LPCSTR, LPCSTR, DWORD);
  const DWORD kDirectoryLink = 1;
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  // A kernel32 without the call gives null here, and the function then returns false.
  MakeLink make = kernel ? reinterpret_cast<MakeLink>(
                               reinterpret_cast<void*>(GetProcAddress(kernel, "CreateSymbolicLinkA")))
                         : nullptr;
  if (!make || !make(link.c_str(), target.c_str(), kDirectoryLink)) return false;
  // Some emulators answer success and make nothing.
  DWORD attributes = GetFileAttributesA(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}
