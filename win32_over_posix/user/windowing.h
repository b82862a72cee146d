// Windows, window classes, messages, properties and the cursor counter,
// over X11: every window is a real X window on the display DISPLAY names,
// so other processes see it, its properties and its class. Without a
// display the calls that need one fail (null window, 0).
#pragma once

#include "win32_over_posix/types.h"

#define MAKEINTRESOURCEA(id) ((LPSTR)(uintptr_t)(WORD)(id))
#define IS_INTRESOURCE(name) (((uintptr_t)(name) >> 16) == 0)

#define ERROR_MOD_NOT_FOUND 126
#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_CANNOT_FIND_WND_CLASS 1407
#define ERROR_CLASS_ALREADY_EXISTS 1410
#define ERROR_CLASS_DOES_NOT_EXIST 1411
#define ERROR_INVALID_INDEX 1413
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813

#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW 0x00CF0000u
#define WS_EX_TOPMOST 0x00000008u

#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CW_USEDEFAULT ((int)0x80000000)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

#define GW_HWNDNEXT 2
#define GW_CHILD 5

#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)

// The fixed frame metrics AdjustWindowRect uses (those of Wine's default
// theme), and the screen size.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYMENU 15
#define SM_CXFRAME 32
#define SM_CYFRAME 33

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8

#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_HAND MAKEINTRESOURCEA(32649)

#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_SIZE 0x0005u
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_KEYDOWN 0x0100u
#define WM_NCCREATE 0x0081u
#define WM_NCDESTROY 0x0082u
#define SIZE_RESTORED 0

#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20

#define RGB(red, green, blue) \
  ((COLORREF)((BYTE)(red) | ((DWORD)(BYTE)(green) << 8) | ((DWORD)(BYTE)(blue) << 16)))
#define CLR_INVALID 0xFFFFFFFFu

#define MAKELPARAM(low, high) ((LPARAM)(DWORD)(((WORD)(low)) | ((DWORD)(WORD)(high) << 16)))

typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA;

typedef struct tagCREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy, cx, y, x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTA;

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *LPMSG;

// The program's own module for a null name; other modules are not found.
HMODULE GetModuleHandleA(LPCSTR moduleName);

// Classes: a table in the process, names compared without regard to ASCII
// case. The first registration of a name wins; later ones fail with
// ERROR_CLASS_ALREADY_EXISTS. The texts are copied.
ATOM RegisterClassA(const WNDCLASSA* windowClass);
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* windowClass);
// There are no icon resources: always null (the class then has no icon).
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
// The system cursors IDC_ARROW, IDC_IBEAM, IDC_WAIT, IDC_CROSS, IDC_HAND;
// a module has none.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
// The stock brushes and pens; null for any other index.
HGDIOBJ GetStockObject(int index);

int GetSystemMetrics(int index);
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);

// An X window whose client area is the given outer size less the style's
// frame: a top-level one, owned (WM_TRANSIENT_FOR) by `parent` when given,
// or with WS_CHILD a child of `parent`. The procedure sees WM_NCCREATE and
// WM_CREATE before the call returns. WS_VISIBLE shows the window, with `y`
// as the show command when an overlapped window has x CW_USEDEFAULT (as on
// Windows: 0 is SW_HIDE, CW_USEDEFAULT SW_SHOW); without it the window
// stays unmapped until ShowWindow.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter);
// Only this process's own windows; its children and owned windows go too.
BOOL DestroyWindow(HWND window);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Messages come from the display: WM_PAINT, WM_SIZE, WM_CLOSE and
// WM_KEYDOWN (Return, Escape, Space, letters as 'A' to 'Z', digits) for
// this process's windows, WM_QUIT after PostQuitMessage. The filters are
// not applied. -1 without a display.
BOOL GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax);
LRESULT DispatchMessageA(const MSG* message);
void PostQuitMessage(int exitCode);

// Geometry, text and styles, of any window on the display.
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL GetWindowRect(HWND window, LPRECT rect);
int GetWindowTextA(HWND window, LPSTR text, int size);
BOOL SetWindowTextA(HWND window, LPCSTR text);
LONG GetWindowLongA(HWND window, int index);
int GetClassNameA(HWND window, LPSTR name, int size);

// Lookup across processes: the top-level windows in stacking order, top
// first; properties are X properties (names without regard to ASCII case).
HWND GetDesktopWindow(void);
HWND GetWindow(HWND window, UINT relation);
BOOL SetPropA(HWND window, LPCSTR name, HANDLE data);
HANDLE GetPropA(HWND window, LPCSTR name);
HANDLE RemovePropA(HWND window, LPCSTR name);

// State, of any window: visible is mapped and viewable, or iconic; iconic
// is the ICCCM WM_STATE IconicState.
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow(void);
// The topmost visible window transient for `window`, else `window`.
HWND GetLastActivePopup(HWND window);

// Painting, with the Windows defaults: black text on an opaque white box,
// in the display's default font (bytes shown as Latin-1), `y` the top of
// the text. rcPaint is the whole client area; fErase is set when the
// class has no background brush (the display has not cleared it). A
// context lives until EndPaint; any other handle draws nothing (FALSE).
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
// The colour on the display at a client point; CLR_INVALID outside it.
COLORREF GetPixel(HDC dc, int x, int y);

// The process's cursor display counter, from 0: the new value. Below 0 the
// cursor is blank over this process's windows.
int ShowCursor(BOOL show);
