// What the layer's window files share about the X connection; no system
// file includes this.
#pragma once

#include "win32_over_posix/types.h"
#include "win32_over_posix/user/windowing.h"

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace win32_over_posix {

// The window files stand on each other in one direction, each on those
// listed before it and never on one after it:
//   x11_display.cpp   the connection, atoms, properties, the window tree
//   window_classes.cpp classes, stock objects, cursors, frame metrics
//   window_state.cpp   visibility, iconic and maximized states, foreground
//   window_lookup.cpp  stacking order, properties by name, owned popups
//   windows.cpp        creation, messages, geometry, text, cursor counter
//   painting.cpp       device contexts: text drawn, pixels read
// A file uses the public calls (windowing.h) of the files before it too.

// --- x11_display.cpp

// The process's one connection, opened on first use; null (last error set)
// when there is no display. X errors are recorded, never fatal.
Display* OpenDisplay(void);
Window RootOf(Display* display);

// Runs the requests made since the last call and tells whether any of them
// failed (a window gone, a bad handle).
bool RequestsFailed(Display* display);

Atom AtomNamed(Display* display, const char* name);

inline Window WindowOf(HWND window) {
  return static_cast<Window>(reinterpret_cast<uintptr_t>(window));
}
inline HWND HandleOf(Window window) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
}

// Reads `count` 32-bit items of property `property` of type `type`; the
// number read (0 when absent or of another type or format).
int ReadProperty32(Display* display, Window window, Atom property, Atom type, long* items,
                   int count);
void WriteProperty32(Display* display, Window window, Atom property, Atom type, const long* items,
                     int count);

// The style and extended style CreateWindowExA gave the window, kept on it
// so that other processes read them too; false for a window without them.
bool ReadStyles(Display* display, Window window, DWORD* style, DWORD* exStyle);

// Whether a window manager runs on the display's screen.
bool HasWindowManager(Display* display);

// The window's attributes; false (last error set) for no such window.
bool ReadAttributes(Display* display, HWND window, XWindowAttributes* attributes);

// The window's parent; None for no window.
Window ParentOf(Display* display, Window window);
// The children of `parent`, bottom of the stack first.
std::vector<Window> ChildrenOf(Display* display, Window parent);
// The window's ICCCM WM_STATE state; false when it has none.
bool ReadState(Display* display, Window window, long* state);
// The program's window in a child of the root: itself, or below a window
// manager's frame the window that carries WM_STATE.
Window ClientOf(Display* display, Window topLevel);
// The child of the root that holds `window`; None for no window.
Window TopLevelOf(Display* display, Window window);

// --- window_classes.cpp

// A registered class, its texts copied.
struct WindowClass {
  WNDCLASSA attributes;
  std::string name;
  std::string menuName;
};
// The class registered under `name` (ASCII case ignored), or null.
const WindowClass* FindWindowClass(LPCSTR name);

// The colour of a stock brush as 0xRRGGBB; false for none (null, the null
// brush, or no stock brush).
bool BrushColor(HBRUSH brush, unsigned long* rgb);

// The X cursor of a system cursor (LoadCursorA); None for any other.
Cursor SystemCursorShape(Display* display, HCURSOR cursor);

// --- window_state.cpp

// Maximized: as large as the screen, the normal place kept to restore.
// Without a window manager the layer resizes the window itself.
void Maximize(Display* display, Window window);
bool IsMaximized(Display* display, Window window);

}  // namespace win32_over_posix

// The layer's own files name its internals unqualified.
using namespace win32_over_posix;
