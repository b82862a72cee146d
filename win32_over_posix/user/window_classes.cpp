// Window classes, stock objects, system cursors and the frame metrics.
// Below every other window file but the display's. Xlib calls only; errors
// as Win32 codes.
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/user/windowing.h"
#include "win32_over_posix/internal/x11.h"

#include <X11/cursorfont.h>
#include <strings.h>

#include <vector>

namespace {

// Kept in order of registration with nothing removed, since a class's position gives its atom.
// Adding a class may move the elements, so a pointer from FindWindowClass holds only until the
// next registration.
std::vector<WindowClass>& Classes() {
  static std::vector<WindowClass> classes;
  return classes;
}

// Class atoms as Windows numbers registered classes.
const ATOM kFirstClassAtom = 0xC000;

// The address of an entry in the table below serves as the object's handle; BrushColor recognizes
// a brush by comparing addresses.
struct StockObject {
  bool brush;
  bool drawn;  // the null brush and pen draw nothing
  unsigned long rgb;
};

// The position is the index GetStockObject takes, so the order must stay: 0 to 5 are brushes, 5
// the null one, and 6 to 8 are pens, 8 the null one.
const StockObject kStockObjects[] = {
    {true, true, 0xFFFFFF},  {true, true, 0xC0C0C0},  {true, true, 0x808080},
    {true, true, 0x404040},  {true, true, 0x000000},  {true, false, 0},
    {false, true, 0xFFFFFF}, {false, true, 0x000000}, {false, false, 0},
};
const int kStockObjectCount = sizeof kStockObjects / sizeof kStockObjects[0];

// As with stock objects, the entry's address is the HCURSOR. The X cursor itself is made later, by
// SystemCursorShape, so loading a cursor needs no display.
struct SystemCursor {
  WORD id;
  unsigned shape;
};

const SystemCursor kSystemCursors[] = {
    {32512, XC_left_ptr},  {32513, XC_xterm}, {32514, XC_watch},
    {32515, XC_crosshair}, {32649, XC_hand2},
};

struct FrameMetric {
  int index;
  int value;
};

const FrameMetric kFrameMetrics[] = {
    {SM_CYCAPTION, 19}, {SM_CXBORDER, 1}, {SM_CYBORDER, 1}, {SM_CXDLGFRAME, 3},
    {SM_CYDLGFRAME, 3}, {SM_CYMENU, 19},  {SM_CXFRAME, 4},  {SM_CYFRAME, 4},
};

// Anything but SM_CXSCREEN gives the height, so the caller passes only the two screen indexes.
// Without a display the result is 0.
int ScreenMetric(int index) {
  Display* display = OpenDisplay();
  if (!display) return 0;
  int screen = DefaultScreen(display);
  return index == SM_CXSCREEN ? DisplayWidth(display, screen) : DisplayHeight(display, screen);
}

}  // namespace

HMODULE GetModuleHandleA(LPCSTR moduleName) {
  // Its address is the program's module handle: not null and the same on each call.
  static char image;
  if (!moduleName) return &image;
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

// Names match without regard to ASCII case, so "Edit" and "EDIT" are one class and the second
// cannot be registered.
const WindowClass* win32_over_posix::FindWindowClass(LPCSTR name) {
  if (!name) return nullptr;
  for (const WindowClass& known : Classes())
    if (strcasecmp(known.name.c_str(), name) == 0) return &known;
  return nullptr;
}

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  LPCSTR name = windowClass->lpszClassName;
  // The integer test comes before `*name`, because an integer name is no address that could be
  // read.
  if (!name || IS_INTRESOURCE(name) || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (FindWindowClass(name)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // `attributes` keeps the caller's own string pointers, which may not outlive this call; the
  // copied name and menu name are what GetClassInfoA hands out.
  WindowClass known{*windowClass, name, ""};
  // An integer menu name stays a number; a text one is copied.
  LPCSTR menu = windowClass->lpszMenuName;
  if (menu && !IS_INTRESOURCE(menu)) known.menuName = menu;
  Classes().push_back(known);
  // The size already counts the new class: the first gets 0xC000, the third 0xC002.
  return static_cast<ATOM>(kFirstClassAtom + Classes().size() - 1);
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA* windowClass) {
  const WindowClass* known = FindWindowClass(className);
  if (!known) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *windowClass = known->attributes;
  windowClass->lpszClassName = known->name.c_str();
  LPCSTR menu = known->attributes.lpszMenuName;
  // A null or integer menu name passes through unchanged; only a text one points to the table's
  // copy.
  windowClass->lpszMenuName = menu && !IS_INTRESOURCE(menu) ? known->menuName.c_str() : menu;
  return TRUE;
}

HICON LoadIconA(HINSTANCE, LPCSTR) {
  SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  // System cursors are asked for with a null instance and an integer name; anything else would be
  // a program resource, which is reported as not found.
  if (!instance && IS_INTRESOURCE(name))
    for (const SystemCursor& cursor : kSystemCursors)
      if (cursor.id == reinterpret_cast<uintptr_t>(name)) return const_cast<SystemCursor*>(&cursor);
  SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index >= kStockObjectCount) return nullptr;
  return const_cast<StockObject*>(&kStockObjects[index]);
}

// True only for a brush that draws. The null brush and the pens also write `*rgb` but return
// false, and an unknown handle leaves it untouched, so the colour counts only when the result is
// true.
bool win32_over_posix::BrushColor(HBRUSH brush, unsigned long* rgb) {
  for (const StockObject& object : kStockObjects) {
    if (brush != &object) continue;
    *rgb = object.rgb;
    return object.brush && object.drawn;
  }
  return false;
}

Cursor win32_over_posix::SystemCursorShape(Display* display, HCURSOR cursor) {
  static Cursor made[sizeof kSystemCursors / sizeof kSystemCursors[0]] = {};
  for (const SystemCursor& system : kSystemCursors) {
    if (cursor != &system) continue;
    // The entry's position in kSystemCursors picks its slot, so each shape is created once and
    // then reused. The slots are not kept per display: callers must pass the same one.
    Cursor& shape = made[&system - kSystemCursors];
    if (shape == None) shape = XCreateFontCursor(display, system.shape);
    return shape;
  }
  return None;
}

int GetSystemMetrics(int index) {
  if (index == SM_CXSCREEN || index == SM_CYSCREEN) return ScreenMetric(index);
  for (const FrameMetric& metric : kFrameMetrics)
    if (metric.index == index) return metric.value;
  return 0;
}

// Grows a client rectangle to its outer one using the fixed metrics above. With WS_THICKFRAME,
// WS_CAPTION and a menu, {0, 0, 100, 100} becomes left -4, top -42 (4 + 19 + 19), right 104,
// bottom 104.
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
  int cx = 0, cy = 0;
  // The widest frame wins, so the order matters: WS_CAPTION contains both the WS_DLGFRAME and
  // WS_BORDER bits, and a captioned window without a sizing frame gets the dialog frame of 3.
  if (style & WS_THICKFRAME) {
    cx = GetSystemMetrics(SM_CXFRAME);
    cy = GetSystemMetrics(SM_CYFRAME);
  } else if (style & WS_DLGFRAME) {
    cx = GetSystemMetrics(SM_CXDLGFRAME);
    cy = GetSystemMetrics(SM_CYDLGFRAME);
  } else if (style & WS_BORDER) {
    cx = GetSystemMetrics(SM_CXBORDER);
    cy = GetSystemMetrics(SM_CYBORDER);
  }
  rect->left -= cx;
  rect->right += cx;
  rect->top -= cy;
  rect->bottom += cy;
  // The whole mask is compared, since a border or dialog frame alone sets just one of its two bits
  // and has no title bar.
  if ((style & WS_CAPTION) == WS_CAPTION) rect->top -= GetSystemMetrics(SM_CYCAPTION);
  if (menu) rect->top -= GetSystemMetrics(SM_CYMENU);
  return TRUE;
}
