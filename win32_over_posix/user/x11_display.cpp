// The X connection, its error trap, atoms, the properties the layer keeps
// on windows, and reading the window tree: what every window file needs,
// resting on Xlib alone. Xlib calls only.
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/internal/x11.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include <map>

namespace {

bool requestFailed = false;

int RecordError(Display*, XErrorEvent*) {
  requestFailed = true;
  return 0;
}

// How deep below a window manager's frame the program's window may sit.
const int kFrameDepth = 2;

// The program's window inside a top-level one: itself, or below a window
// manager's frame the window that carries WM_STATE.
Window ClientIn(Display* display, Window window, int depth) {
  long state;
  if (ReadState(display, window, &state)) return window;
  if (depth == 0) return None;
  std::vector<Window> children = ChildrenOf(display, window);
  for (auto child = children.rbegin(); child != children.rend(); ++child) {
    Window client = ClientIn(display, *child, depth - 1);
    if (client != None) return client;
  }
  return None;
}

}  // namespace

Display* win32_over_posix::OpenDisplay(void) {
  static Display* display = nullptr;
  if (display) return display;
  display = XOpenDisplay(nullptr);
  if (!display) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // Programs this process starts do not inherit the connection.
  fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
  XSetErrorHandler(RecordError);
  return display;
}

Window win32_over_posix::RootOf(Display* display) { return DefaultRootWindow(display); }

bool win32_over_posix::RequestsFailed(Display* display) {
  XSync(display, False);
  bool failed = requestFailed;
  requestFailed = false;
  return failed;
}

Atom win32_over_posix::AtomNamed(Display* display, const char* name) {
  static std::map<std::string, Atom> atoms;
  auto known = atoms.find(name);
  if (known != atoms.end()) return known->second;
  Atom atom = XInternAtom(display, name, False);
  atoms[name] = atom;
  return atom;
}

int win32_over_posix::ReadProperty32(Display* display, Window window, Atom property, Atom type, long* items,
                   int count) {
  Atom actualType = None;
  int format = 0;
  unsigned long read = 0, left = 0;
  unsigned char* data = nullptr;
  int status = XGetWindowProperty(display, window, property, 0, count, False, type, &actualType,
                                  &format, &read, &left, &data);
  int got = 0;
  if (status == Success && actualType == type && format == 32) {
    got = static_cast<int>(read < static_cast<unsigned long>(count) ? read : count);
    // Xlib hands format-32 items over as longs.
    memcpy(items, data, got * sizeof(long));
  }
  if (data) XFree(data);
  return got;
}

void win32_over_posix::WriteProperty32(Display* display, Window window, Atom property, Atom type, const long* items,
                     int count) {
  XChangeProperty(display, window, property, type, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items), count);
}

bool win32_over_posix::ReadStyles(Display* display, Window window, DWORD* style, DWORD* exStyle) {
  long styles[2] = {0, 0};
  Atom property = AtomNamed(display, "_PATCHRUN_STYLES");
  if (ReadProperty32(display, window, property, XA_CARDINAL, styles, 2) != 2) return false;
  *style = static_cast<DWORD>(styles[0]);
  *exStyle = static_cast<DWORD>(styles[1]);
  return true;
}

bool win32_over_posix::HasWindowManager(Display* display) {
  char name[32];
  snprintf(name, sizeof name, "WM_S%d", DefaultScreen(display));
  return XGetSelectionOwner(display, AtomNamed(display, name)) != None;
}

bool win32_over_posix::ReadAttributes(Display* display, HWND window, XWindowAttributes* attributes) {
  bool read = XGetWindowAttributes(display, WindowOf(window), attributes) != 0;
  RequestsFailed(display);
  if (!read) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return read;
}

Window win32_over_posix::ParentOf(Display* display, Window window) {
  Window root, up = None, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &up, &children, &count)) up = None;
  if (children) XFree(children);
  return up;
}

std::vector<Window> win32_over_posix::ChildrenOf(Display* display, Window parent) {
  Window root, up, *children = nullptr;
  unsigned count = 0;
  std::vector<Window> list;
  if (XQueryTree(display, parent, &root, &up, &children, &count))
    list.assign(children, children + count);
  if (children) XFree(children);
  return list;
}

bool win32_over_posix::ReadState(Display* display, Window window, long* state) {
  Atom type = AtomNamed(display, "WM_STATE");
  return ReadProperty32(display, window, type, type, state, 1) == 1;
}

Window win32_over_posix::ClientOf(Display* display, Window topLevel) {
  Window client = ClientIn(display, topLevel, kFrameDepth);
  return client != None ? client : topLevel;
}

Window win32_over_posix::TopLevelOf(Display* display, Window window) {
  Window root = RootOf(display);
  for (;;) {
    Window up = ParentOf(display, window);
    if (up == None) return None;
    if (up == root) return window;
    window = up;
  }
}
