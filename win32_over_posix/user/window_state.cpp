// Changing the state of any window on the display: visibility, iconic and
// maximized states, the foreground. With a window manager the requests go
// through its protocols (ICCCM, EWMH) and the call waits for them to be
// carried out; without one the layer acts on the windows directly and
// keeps WM_STATE itself. Xlib calls only.
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/kernel/process.h"
#include "win32_over_posix/user/windowing.h"
#include "win32_over_posix/internal/x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

const long kWithdrawnState = 0, kIconicState = 3;

void WriteState(Display* display, Window window, long state) {
  long items[2] = {state, static_cast<long>(None)};
  Atom type = AtomNamed(display, "WM_STATE");
  WriteProperty32(display, window, type, type, items, 2);
}

bool IsOnScreen(Display* display, HWND window) {
  XWindowAttributes attributes;
  return ReadAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

bool IsViewableNow(Display* display, Window window) {
  return IsOnScreen(display, HandleOf(window));
}

bool IsMapped(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state != IsUnmapped;
}

bool HasIconicState(Display* display, Window window) {
  long state = kWithdrawnState;
  return ReadState(display, window, &state) && state == kIconicState;
}

bool IsActiveWindow(Display* display, Window window) {
  long active = None;
  Atom property = AtomNamed(display, "_NET_ACTIVE_WINDOW");
  return ReadProperty32(display, RootOf(display), property, XA_WINDOW, &active, 1) == 1 &&
         static_cast<Window>(active) == window;
}

bool HasMaximizedState(Display* display, Window window) {
  long states[16];
  Atom property = AtomNamed(display, "_NET_WM_STATE");
  int count = ReadProperty32(display, window, property, XA_ATOM, states, 16);
  Atom vertical = AtomNamed(display, "_NET_WM_STATE_MAXIMIZED_VERT");
  for (int i = 0; i < count; ++i)
    if (static_cast<Atom>(states[i]) == vertical) return true;
  return false;
}

bool LacksMaximizedState(Display* display, Window window) {
  return !HasMaximizedState(display, window);
}

// A window manager acts on a request in its own time, where Windows returns
// with the change made: waits up to a second for it.
bool AwaitManager(Display* display, Window window, bool (*done)(Display*, Window)) {
  for (int waited = 0; waited < 1000; waited += 10) {
    XSync(display, False);
    if (done(display, window)) return true;
    Sleep(10);
  }
  return false;
}

// Sets or clears the maximized states in the property itself, as a client
// does while its window is not mapped.
void WriteMaximizedState(Display* display, Window window, bool maximized) {
  Atom property = AtomNamed(display, "_NET_WM_STATE");
  Atom vertical = AtomNamed(display, "_NET_WM_STATE_MAXIMIZED_VERT");
  Atom horizontal = AtomNamed(display, "_NET_WM_STATE_MAXIMIZED_HORZ");
  long states[18];
  int count = ReadProperty32(display, window, property, XA_ATOM, states, 16), kept = 0;
  for (int i = 0; i < count; ++i)
    if (static_cast<Atom>(states[i]) != vertical && static_cast<Atom>(states[i]) != horizontal)
      states[kept++] = states[i];
  if (maximized) {
    states[kept++] = static_cast<long>(vertical);
    states[kept++] = static_cast<long>(horizontal);
  }
  WriteProperty32(display, window, property, XA_ATOM, states, kept);
}

// Asks the window manager to add or remove the maximized states.
void RequestMaximized(Display* display, Window window, bool maximized) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = AtomNamed(display, "_NET_WM_STATE");
  event.xclient.format = 32;
  event.xclient.data.l[0] = maximized ? 1 : 0;  // add or remove
  event.xclient.data.l[1] = static_cast<long>(AtomNamed(display, "_NET_WM_STATE_MAXIMIZED_VERT"));
  event.xclient.data.l[2] = static_cast<long>(AtomNamed(display, "_NET_WM_STATE_MAXIMIZED_HORZ"));
  event.xclient.data.l[3] = 1;
  XSendEvent(display, RootOf(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  AwaitManager(display, window, maximized ? HasMaximizedState : LacksMaximizedState);
}

Atom NormalPlaceAtom(Display* display) { return AtomNamed(display, "_PATCHRUN_NORMAL_PLACE"); }

bool ReadNormalPlace(Display* display, Window window, long place[4]) {
  return ReadProperty32(display, window, NormalPlaceAtom(display), XA_CARDINAL, place, 4) == 4;
}

// Maximized by the layer itself: as large as the screen, the normal place
// kept in a property.
void MaximizeHere(Display* display, Window window) {
  long place[4];
  XWindowAttributes attributes;
  if (ReadNormalPlace(display, window, place) ||
      !XGetWindowAttributes(display, window, &attributes))
    return;
  place[0] = attributes.x;
  place[1] = attributes.y;
  place[2] = attributes.width;
  place[3] = attributes.height;
  WriteProperty32(display, window, NormalPlaceAtom(display), XA_CARDINAL, place, 4);
  DWORD style = 0, exStyle = 0;
  ReadStyles(display, window, &style, &exStyle);
  RECT frame = {0, 0, 0, 0};
  AdjustWindowRect(&frame, style, FALSE);
  int screen = DefaultScreen(display);
  int width = DisplayWidth(display, screen) - (frame.right - frame.left);
  int height = DisplayHeight(display, screen) - (frame.bottom - frame.top);
  XMoveResizeWindow(display, window, -frame.left, -frame.top,
                    static_cast<unsigned>(width > 0 ? width : 1),
                    static_cast<unsigned>(height > 0 ? height : 1));
}

void UnmaximizeHere(Display* display, Window window) {
  long place[4];
  if (!ReadNormalPlace(display, window, place)) return;
  XMoveResizeWindow(display, window, static_cast<int>(place[0]), static_cast<int>(place[1]),
                    static_cast<unsigned>(place[2]), static_cast<unsigned>(place[3]));
  XDeleteProperty(display, window, NormalPlaceAtom(display));
}

// Back to the normal place, when maximized.
void Unmaximize(Display* display, Window window) {
  long place[4];
  bool managed = HasWindowManager(display);
  if (managed && IsMapped(display, window) && !ReadNormalPlace(display, window, place)) {
    RequestMaximized(display, window, false);
    return;
  }
  UnmaximizeHere(display, window);
  if (managed) WriteMaximizedState(display, window, false);
}

void Iconify(Display* display, Window window, bool managed) {
  if (!managed) {
    XUnmapWindow(display, window);
    WriteState(display, window, kIconicState);
    return;
  }
  if (IsMapped(display, window)) {
    XIconifyWindow(display, window, DefaultScreen(display));
  } else {
    // Mapped with an iconic initial state, the other hints kept.
    XWMHints* kept = XGetWMHints(display, window);
    XWMHints hints = kept ? *kept : XWMHints{};
    if (kept) XFree(kept);
    hints.flags |= StateHint;
    hints.initial_state = IconicState;
    XSetWMHints(display, window, &hints);
    XMapWindow(display, window);
  }
  AwaitManager(display, window, HasIconicState);
}

void Hide(Display* display, Window window, bool managed) {
  if (managed) {
    XWithdrawWindow(display, window, DefaultScreen(display));
    return;
  }
  XUnmapWindow(display, window);
  XDeleteProperty(display, window, AtomNamed(display, "WM_STATE"));
}

// Mapping an iconic window makes it normal again (ICCCM); without a window
// manager the layer says so itself. A window the layer maximized while
// hidden goes back to its normal place before a window manager maps it, so
// that the manager maximizes it from its state and remembers that place.
void Show(Display* display, Window window, bool managed) {
  if (managed) UnmaximizeHere(display, window);
  XMapWindow(display, window);
  if (managed)
    AwaitManager(display, window, IsViewableNow);
  else
    XDeleteProperty(display, window, AtomNamed(display, "WM_STATE"));
  DWORD style = 0, exStyle = 0;
  if (ReadStyles(display, window, &style, &exStyle) && (exStyle & WS_EX_TOPMOST))
    XRaiseWindow(display, window);
}

bool Activate(Display* display, Window window) {
  if (HasWindowManager(display)) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = AtomNamed(display, "_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // from an application
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, RootOf(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    return AwaitManager(display, window, IsActiveWindow);
  }
  if (!IsOnScreen(display, HandleOf(window))) return false;
  XRaiseWindow(display, window);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  return !RequestsFailed(display);
}

}  // namespace

void win32_over_posix::Maximize(Display* display, Window window) {
  bool managed = HasWindowManager(display);
  if (managed && IsMapped(display, window)) {
    RequestMaximized(display, window, true);
    return;
  }
  MaximizeHere(display, window);
  if (managed) WriteMaximizedState(display, window, true);
}

bool win32_over_posix::IsMaximized(Display* display, Window window) {
  long place[4];
  if (ReadNormalPlace(display, window, place)) return true;
  return HasWindowManager(display) && HasMaximizedState(display, window);
}

BOOL IsIconic(HWND window) {
  Display* display = OpenDisplay();
  if (!display) return FALSE;
  bool iconic = HasIconicState(display, WindowOf(window));
  RequestsFailed(display);
  return iconic;
}

BOOL IsWindowVisible(HWND window) {
  Display* display = OpenDisplay();
  if (!display) return FALSE;
  return IsOnScreen(display, window) || IsIconic(window);
}

BOOL ShowWindow(HWND window, int command) {
  Display* display = OpenDisplay();
  if (!display) return FALSE;
  XWindowAttributes attributes;
  if (!ReadAttributes(display, window, &attributes)) return FALSE;
  BOOL wasVisible = IsWindowVisible(window);
  bool managed = HasWindowManager(display);
  Window self = WindowOf(window);
  switch (command) {
    case SW_HIDE: Hide(display, self, managed); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: Iconify(display, self, managed); break;
    case SW_MAXIMIZE:
      Show(display, self, managed);
      Maximize(display, self);
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      // A minimized window comes back as it was; a maximized one goes back
      // to its normal place.
      if (!IsIconic(window)) Unmaximize(display, self);
      Show(display, self, managed);
      break;
    default: Show(display, self, managed); break;
  }
  RequestsFailed(display);
  return wasVisible;
}

BOOL SetForegroundWindow(HWND window) {
  Display* display = OpenDisplay();
  return display && Activate(display, WindowOf(window)) ? TRUE : FALSE;
}

HWND GetForegroundWindow(void) {
  Display* display = OpenDisplay();
  if (!display) return nullptr;
  Window focus = None;
  if (HasWindowManager(display)) {
    long active = None;
    if (ReadProperty32(display, RootOf(display), AtomNamed(display, "_NET_ACTIVE_WINDOW"),
                       XA_WINDOW, &active, 1) == 1)
      focus = static_cast<Window>(active);
  } else {
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    Window topLevel = focus == None || focus == PointerRoot ? None : TopLevelOf(display, focus);
    focus = topLevel == None ? None : ClientOf(display, topLevel);
  }
  RequestsFailed(display);
  return focus == None ? nullptr : HandleOf(focus);
}
