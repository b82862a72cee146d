// Finding windows across processes: the stacking order of the top-level
// windows (through a window manager's frames to the program's window),
// properties as X properties, owned popups. Xlib calls only.
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/user/windowing.h"
#include "win32_over_posix/internal/x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <ctype.h>
#include <string.h>

namespace {

// The window below `window` among `siblings`, or None.
Window NextBelow(const std::vector<Window>& siblings, Window window) {
  // Siblings run from bottom to top, so the one below is the previous element: in {A, B, C}, B
  // gives A. The loop starts at 1 because the lowest window has nothing below it.
  for (size_t i = 1; i < siblings.size(); ++i)
    if (siblings[i] == window) return siblings[i - 1];
  return None;
}

// Integer names get a "#", which keeps 5 ("_PATCHRUN_PROP_#5") apart from the text "5"
// ("_PATCHRUN_PROP_5"). SetPropA, GetPropA and RemovePropA must all build the name here to meet at
// the same property.
std::string PropertyAtomName(LPCSTR name) {
  if (IS_INTRESOURCE(name))
    return "_PATCHRUN_PROP_#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  // Windows names properties by atoms, which ignore ASCII case.
  std::string atom = "_PATCHRUN_PROP_";
  for (const char* c = name; *c; ++c)
    atom += static_cast<char>(tolower(static_cast<unsigned char>(*c)));
  return atom;
}

}  // namespace

HWND GetDesktopWindow(void) {
  Display* display = OpenDisplay();
  return display ? HandleOf(RootOf(display)) : nullptr;
}

// GW_CHILD gives the topmost child and GW_HWNDNEXT the next sibling down, so the two together walk
// a level from top to bottom. Null without an error set means there is no such window.
HWND GetWindow(HWND window, UINT relation) {
  Display* display = OpenDisplay();
  if (!display) return nullptr;
  if (relation != GW_CHILD && relation != GW_HWNDNEXT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Window root = RootOf(display), self = WindowOf(window);
  std::vector<Window> level;
  Window found = None;
  if (relation == GW_CHILD) {
    level = ChildrenOf(display, self);
    // The root's children may be a window manager's frames, so they are translated to the
    // program's window; children of other windows are taken as they are.
    if (!level.empty()) found = self == root ? ClientOf(display, level.back()) : level.back();
  } else {
    Window topLevel = TopLevelOf(display, self);
    bool isTopLevel = topLevel != None && ClientOf(display, topLevel) == self;
    // A top-level window is looked up by its frame, because that is what stands among the root's
    // children. The neighbour found is then a frame too and is translated back below.
    Window step = isTopLevel ? topLevel : self;
    level = ChildrenOf(display, isTopLevel ? root : ParentOf(display, self));
    found = NextBelow(level, step);
    if (found != None && isTopLevel) found = ClientOf(display, found);
  }
  RequestsFailed(display);
  return found == None ? nullptr : HandleOf(found);
}

BOOL SetPropA(HWND window, LPCSTR name, HANDLE data) {
  Display* display = OpenDisplay();
  if (!display) return FALSE;
  // Clears failures of earlier requests, so that the check after the change speaks for this change
  // alone.
  RequestsFailed(display);
  // The handle is stored as its raw bytes under a type of the layer's own, by which GetPropA tells
  // it from other data.
  XChangeProperty(display, WindowOf(window), AtomNamed(display, PropertyAtomName(name).c_str()),
                  AtomNamed(display, "_PATCHRUN_HANDLE"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&data), sizeof data);
  if (!RequestsFailed(display)) return TRUE;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

HANDLE GetPropA(HWND window, LPCSTR name) {
  Display* display = OpenDisplay();
  if (!display) return nullptr;
  Atom type = AtomNamed(display, "_PATCHRUN_HANDLE"), actualType = None;
  int format = 0;
  unsigned long read = 0, left = 0;
  unsigned char* bytes = nullptr;
  HANDLE data = nullptr;
  // The length is counted in 32-bit units: an 8-byte handle asks for 2.
  int status = XGetWindowProperty(
      display, WindowOf(window), AtomNamed(display, PropertyAtomName(name).c_str()), 0,
      sizeof data / 4, False, type, &actualType, &format, &read, &left, &bytes);
  // A missing property, another type or a handle of another size all leave `data` null, so a
  // program with a different pointer size reads nothing rather than part of a value.
  if (status == Success && actualType == type && format == 8 && read == sizeof data)
    memcpy(&data, bytes, sizeof data);
  // Xlib may return a buffer even when the checks above fail, so freeing depends on the pointer
  // alone.
  if (bytes) XFree(bytes);
  RequestsFailed(display);
  return data;
}

HANDLE RemovePropA(HWND window, LPCSTR name) {
  // Read before the deletion, since the caller gets the old value back.
  HANDLE data = GetPropA(window, name);
  if (!data) return nullptr;
  Display* display = OpenDisplay();
  XDeleteProperty(display, WindowOf(window), AtomNamed(display, PropertyAtomName(name).c_str()));
  RequestsFailed(display);
  return data;
}

// Walks the top-level windows from the top of the stack and returns the first visible one whose
// transient hint names `window` as owner. Popups owned by another popup are not followed. With no
// match, or no display, the window itself is the answer.
HWND GetLastActivePopup(HWND window) {
  Display* display = OpenDisplay();
  if (!display) return window;
  std::vector<Window> topLevels = ChildrenOf(display, RootOf(display));
  for (auto topLevel = topLevels.rbegin(); topLevel != topLevels.rend(); ++topLevel) {
    Window client = ClientOf(display, *topLevel), owner = None;
    if (XGetTransientForHint(display, client, &owner) && owner == WindowOf(window) &&
        IsWindowVisible(HandleOf(client)))
      return HandleOf(client);
  }
  RequestsFailed(display);
  return window;
}
