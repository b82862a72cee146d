// Window descriptions and creation: a WindowSpec describes a window class
// and a top-level window; the creation operations register the class and
// create the window. Nothing here keeps state: showing, the message loop
// and destroying belong to the caller.
#pragma once

#include "patchlib/platform/platform.h"

#include <stddef.h>

// Texts are not copied: they must outlive the creation call. Fields an
// initialiser leaves unset (see each) hold 0.
struct WindowSpec {
  LPCSTR className;
  LPCSTR title;
  HINSTANCE instance;
  DWORD style;
  LPCSTR menuName;   // menu resource name of the class, or null
  DWORD extraValue;  // kept for the caller; no creation reads it
  int x;             // CW_USEDEFAULT lets the system place the window
  // Beside an x of CW_USEDEFAULT the system reads y as the show command of
  // a WS_VISIBLE window: the initialisers set CW_USEDEFAULT (show it), as 0
  // would be SW_HIDE.
  int y;
  int width;  // client area
  int height;
  RECT frame;  // outer rectangle computed from the client size
  int brush;   // stock-object index; -1 is no brush (second family)
  int kind;
  BOOL menuFlag;  // allow for a menu bar (CreateSpecWindowEx only)
  WNDPROC wndProc;
};

// A 32-bit build lays the record out as eighteen 32-bit words.
static_assert(sizeof(void*) != 4 || sizeof(WindowSpec) == 18 * 4, "WindowSpec is 18 words");
static_assert(sizeof(void*) != 4 || offsetof(WindowSpec, wndProc) == 17 * 4, "wndProc is last");

// First family: kind 1 is a maximized popup (WS_POPUP | WS_MAXIMIZE), every
// other kind a fixed captioned window (WS_CAPTION | WS_SYSMENU |
// WS_MINIMIZEBOX).
DWORD GetWindowKindStyle(int kind);

// Style from GetWindowKindStyle, x and y CW_USEDEFAULT, black brush, no menu.
WindowSpec MakeWindowSpec(LPCSTR className, LPCSTR title, int kind, WNDPROC wndProc,
                          HINSTANCE instance, int width, int height);

// Registers the class (a class of that name registered before is used as it
// stands) and creates the window. Kind 1: at (0, 0), width x height as the
// window size, frame (0, 0, width, height). Other kinds: at (x, y), outer
// size from the client size, with a menu bar allowed for when menuName is
// set; frame then holds the outer rectangle relative to the client origin.
// The window, or null.
HWND CreateSpecWindow(WindowSpec* description);

// Second family, by kind: 0 visible captioned, 1 sizable captioned, 2 visible
// caption only, 3 topmost popup over the whole screen (style not set), 4
// caption only with extraValue forced to 0; any other kind leaves style to
// the caller. x and y CW_USEDEFAULT, white brush (none for kind 3),
// menuFlag 0.
WindowSpec MakeWindowSpecEx(LPCSTR className, LPCSTR title, int kind, WNDPROC wndProc,
                            HINSTANCE instance, DWORD extraValue, int width, int height);

// As CreateSpecWindow on a copy, except: kind 3 is a WS_EX_TOPMOST WS_POPUP
// at (0, 0), screen width x screen height + 1, without title; a menu bar is
// allowed for by menuFlag alone; a brush of -1 gives the class none.
HWND CreateSpecWindowEx(WindowSpec description);

// size[0] = primary screen width, size[1] = height, in pixels.
void GetScreenSize(int size[2]);
