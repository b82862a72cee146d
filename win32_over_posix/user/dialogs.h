// Message boxes and the common file dialogs, presented where the user is:
// desktop dialogs (zenity) when a display is set and zenity runs, else on
// the controlling terminal, else (no one to ask) a box goes to standard
// error and a dialog cancels. Every call is modal: it returns once the user
// has answered.
#pragma once

#include "win32_over_posix/types.h"

#include <stddef.h>

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ICONERROR 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONMASK 0x000000F0u
#define IDOK 1

// One OK button (MB_OK) with any of the four icons; other button sets fail
// (0, ERROR_NOT_SUPPORTED). `owner` is not used. Returns IDOK once closed.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u

typedef UINT_PTR (CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
} OPENFILENAMEA, *LPOPENFILENAMEA;

// The size up to lpTemplateName (76 with 32-bit pointers), which the layer
// accepts as well as the whole size.
#define OPENFILENAME_SIZE_VERSION_400A (offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR))

// Ask for one file. `lpstrFile` holds the starting name (a path or a bare
// name) and receives the chosen file's full path; `lpstrFilter` holds
// description/pattern pairs, `nFilterIndex` (from 1) the one selected. A
// name without extension gets "." + `lpstrDefExt` when that is set. With
// OFN_FILEMUSTEXIST (open only: the Windows build's save dialog takes a new
// name all the same) or OFN_PATHMUSTEXIST a name that does not exist is
// refused and the user asked again; so is a folder. A confirmed choice
// makes its folder the working directory unless OFN_NOCHANGEDIR. Nonzero
// when the user confirmed a file that fits `nMaxFile` with its NUL; 0 when
// the user cancelled, no one can be asked, or the path does not fit, and
// then `lpstrFile` is left as it was. Hooks, templates, multiple selection
// and `lpstrInitialDir` are not supported.
BOOL GetOpenFileNameA(LPOPENFILENAMEA dialog);
BOOL GetSaveFileNameA(LPOPENFILENAMEA dialog);
