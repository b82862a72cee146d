// Window creation and destruction, the message loop, geometry, text,
// styles and the cursor counter: the top of the window files, resting on
// all the others and called by none. Xlib calls only; errors as Win32
// codes.
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/user/windowing.h"
#include "win32_over_posix/internal/x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <vector>

namespace {

struct OwnWindow {
  WNDPROC procedure;
  HCURSOR cursor;
  int width, height;  // client size, to tell a resize from a move
  HWND parent;
};

std::map<Window, OwnWindow>& OwnWindows() {
  static std::map<Window, OwnWindow> windows;
  return windows;
}

std::vector<HWND> OwnChildrenOf(HWND window) {
  std::vector<HWND> children;
  for (const auto& own : OwnWindows())
    if (own.second.parent == window) children.push_back(HandleOf(own.first));
  return children;
}

bool quitPosted = false;
int quitCode = 0;

// The client rectangle, in the parent's coordinates, of a window whose
// outer rectangle CreateWindowExA was given.
struct Placement {
  int x, y, width, height;
  bool positioned;
};

// Windows reads y as the show command of a WS_VISIBLE overlapped window
// whose x is CW_USEDEFAULT; a y of CW_USEDEFAULT there is SW_SHOW.
int ShowCommandAtCreation(DWORD style, int x, int y) {
  bool overlapped = !(style & (WS_POPUP | WS_CHILD));
  if (!overlapped || x != CW_USEDEFAULT || y == CW_USEDEFAULT) return SW_SHOW;
  return y;
}

Placement Place(DWORD style, int x, int y, int width, int height) {
  RECT frame = {0, 0, 0, 0};
  AdjustWindowRect(&frame, style, FALSE);
  if (width == CW_USEDEFAULT) {
    width = GetSystemMetrics(SM_CXSCREEN) * 3 / 4;
    height = GetSystemMetrics(SM_CYSCREEN) * 3 / 4;
  }
  Placement place;
  place.positioned = x != CW_USEDEFAULT;
  if (!place.positioned) x = y = 0;
  place.x = x - frame.left;
  place.y = y - frame.top;
  int clientWidth = width - (frame.right - frame.left);
  int clientHeight = height - (frame.bottom - frame.top);
  // X has no empty windows.
  place.width = clientWidth > 0 ? clientWidth : 1;
  place.height = clientHeight > 0 ? clientHeight : 1;
  return place;
}

// Above the others; the maximized states are Maximize's.
void SetTopmost(Display* display, Window window, DWORD exStyle) {
  if (!(exStyle & WS_EX_TOPMOST)) return;
  long above = static_cast<long>(AtomNamed(display, "_NET_WM_STATE_ABOVE"));
  WriteProperty32(display, window, AtomNamed(display, "_NET_WM_STATE"), XA_ATOM, &above, 1);
}

// A window without a caption gets no title bar from the window manager,
// and a border only when its style has one.
void SetDecorations(Display* display, Window window, DWORD style) {
  if ((style & WS_CAPTION) == WS_CAPTION) return;
  const long kDecorationsFlag = 2, kBorder = 2;
  bool border = style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME);
  long hints[5] = {kDecorationsFlag, 0, border ? kBorder : 0, 0, 0};
  Atom motif = AtomNamed(display, "_MOTIF_WM_HINTS");
  WriteProperty32(display, window, motif, motif, hints, 5);
}

// What a window manager reads: title, class, size rules, protocols, states.
void DescribeTopLevel(Display* display, Window window, LPCSTR title, DWORD style, DWORD exStyle,
                      const Placement& place) {
  if (title) XStoreName(display, window, title);
  Atom closing = AtomNamed(display, "WM_DELETE_WINDOW");
  XSetWMProtocols(display, window, &closing, 1);
  XSizeHints size = {};
  size.flags = PSize | (place.positioned ? USPosition | PPosition : 0);
  size.x = place.x;
  size.y = place.y;
  size.width = place.width;
  size.height = place.height;
  if (!(style & WS_THICKFRAME)) {
    size.flags |= PMinSize | PMaxSize;
    size.min_width = size.max_width = place.width;
    size.min_height = size.max_height = place.height;
  }
  XSetWMNormalHints(display, window, &size);
  XWMHints input = {};
  input.flags = InputHint;
  input.input = True;
  XSetWMHints(display, window, &input);
  long pid = getpid();
  WriteProperty32(display, window, AtomNamed(display, "_NET_WM_PID"), XA_CARDINAL, &pid, 1);
  SetTopmost(display, window, exStyle);
  SetDecorations(display, window, style);
}

Window CreateXWindow(Display* display, Window parent, const WindowClass& known,
                     const Placement& place) {
  XSetWindowAttributes attributes = {};
  attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask;
  unsigned long mask = CWEventMask;
  unsigned long rgb = 0;
  if (BrushColor(known.attributes.hbrBackground, &rgb)) {
    XColor color = {};
    color.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 0x101);
    color.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 0x101);
    color.blue = static_cast<unsigned short>((rgb & 0xFF) * 0x101);
    XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &color);
    attributes.background_pixel = color.pixel;
    mask |= CWBackPixel;
  }
  return XCreateWindow(display, parent, place.x, place.y, place.width, place.height, 0,
                       CopyFromParent, InputOutput, CopyFromParent, mask, &attributes);
}

WNDPROC ProcedureOf(HWND window) {
  auto own = OwnWindows().find(WindowOf(window));
  return own == OwnWindows().end() ? nullptr : own->second.procedure;
}

int cursorCounter = 0;

// The cursor an own window shows now: blank while the counter is below 0.
Cursor CursorFor(Display* display, HCURSOR classCursor) {
  static Cursor blank = None;
  if (cursorCounter >= 0) return SystemCursorShape(display, classCursor);
  if (blank == None) {
    char nothing = 0;
    Pixmap empty = XCreateBitmapFromData(display, RootOf(display), &nothing, 1, 1);
    XColor black = {};
    blank = XCreatePixmapCursor(display, empty, empty, &black, &black, 0, 0);
    XFreePixmap(display, empty);
  }
  return blank;
}

void ApplyCursorToOwnWindows(void) {
  Display* display = OpenDisplay();
  if (!display) return;
  for (const auto& own : OwnWindows())
    XDefineCursor(display, own.first, CursorFor(display, own.second.cursor));
  XFlush(display);
}

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC procedure = ProcedureOf(window);
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

struct KeyCode {
  KeySym symbol;
  WPARAM virtualKey;
};

const KeyCode kNamedKeys[] = {{XK_Return, VK_RETURN}, {XK_Escape, VK_ESCAPE}, {XK_space, VK_SPACE}};

// The virtual-key code of a pressed key; 0 for a key without one here.
WPARAM VirtualKeyOf(XKeyEvent* key) {
  KeySym symbol = XLookupKeysym(key, 0);
  if (symbol >= XK_a && symbol <= XK_z) return 'A' + (symbol - XK_a);
  if (symbol >= XK_0 && symbol <= XK_9) return '0' + (symbol - XK_0);
  for (const KeyCode& named : kNamedKeys)
    if (named.symbol == symbol) return named.virtualKey;
  return 0;
}

// The message an X event of an own window stands for; false for none.
bool Translate(Display* display, XEvent* event, MSG* message) {
  auto own = OwnWindows().find(event->xany.window);
  if (own == OwnWindows().end()) return false;
  memset(message, 0, sizeof *message);
  message->hwnd = HandleOf(event->xany.window);
  switch (event->type) {
    case Expose: message->message = WM_PAINT; return event->xexpose.count == 0;
    case ConfigureNotify: {
      XConfigureEvent& configure = event->xconfigure;
      if (configure.width == own->second.width && configure.height == own->second.height)
        return false;
      own->second.width = configure.width;
      own->second.height = configure.height;
      message->message = WM_SIZE;
      message->wParam = SIZE_RESTORED;
      message->lParam = MAKELPARAM(configure.width, configure.height);
      return true;
    }
    case KeyPress:
      message->message = WM_KEYDOWN;
      message->wParam = VirtualKeyOf(&event->xkey);
      return message->wParam != 0;
    case ClientMessage:
      message->message = WM_CLOSE;
      return event->xclient.message_type == AtomNamed(display, "WM_PROTOCOLS") &&
             static_cast<Atom>(event->xclient.data.l[0]) == AtomNamed(display, "WM_DELETE_WINDOW");
    default: return false;
  }
}

int CopyCut(const char* text, LPSTR out, int size) {
  if (size <= 0) return 0;
  int length = static_cast<int>(strnlen(text, static_cast<size_t>(size) - 1));
  memcpy(out, text, length);
  out[length] = '\0';
  return length;
}

// The X window for CreateWindowExA, with all that other processes and
// window managers read from it; None (last error set) for a bad parent.
// A parent is a child window's parent, and any other window's owner.
Window MakeXWindow(Display* display, const WindowClass& known, LPCSTR title, DWORD style,
                   DWORD exStyle, HWND parent, const Placement& place) {
  XWindowAttributes attributes;
  if (parent && !ReadAttributes(display, parent, &attributes)) return None;
  bool child = parent && (style & WS_CHILD);
  Window window = CreateXWindow(display, child ? WindowOf(parent) : RootOf(display), known, place);
  // The class is kept as WM_CLASS, where other processes read it too.
  char* name = const_cast<char*>(known.name.c_str());
  XClassHint classHint = {name, name};
  XSetClassHint(display, window, &classHint);
  if (!child) DescribeTopLevel(display, window, title, style, exStyle, place);
  if (parent && !child) XSetTransientForHint(display, window, WindowOf(parent));
  long styles[2] = {static_cast<long>(style), static_cast<long>(exStyle)};
  WriteProperty32(display, window, AtomNamed(display, "_PATCHRUN_STYLES"), XA_CARDINAL, styles, 2);
  XDefineCursor(display, window, CursorFor(display, known.attributes.hCursor));
  // Created maximized, as Windows does; its normal place is kept.
  if (!child && (style & WS_MAXIMIZE)) Maximize(display, window);
  return window;
}

}  // namespace

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter) {
  const WindowClass* known = FindWindowClass(className);
  if (!known) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  Display* display = OpenDisplay();
  if (!display) return nullptr;
  Placement place = Place(style, x, y, width, height);
  Window window = MakeXWindow(display, *known, windowName, style, exStyle, parent, place);
  if (window == None) return nullptr;
  OwnWindows()[window] = OwnWindow{known->attributes.lpfnWndProc, known->attributes.hCursor,
                                   place.width, place.height, parent};
  HWND handle = HandleOf(window);
  CREATESTRUCTA creation = {
      parameter,  instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
      windowName, className, exStyle};
  LPARAM creationData = reinterpret_cast<LPARAM>(&creation);
  if (!Send(handle, WM_NCCREATE, 0, creationData) ||
      Send(handle, WM_CREATE, 0, creationData) == -1) {
    DestroyWindow(handle);
    SetLastError(ERROR_GEN_FAILURE);
    return nullptr;
  }
  if (style & WS_VISIBLE) ShowWindow(handle, ShowCommandAtCreation(style, x, y));
  XSync(display, False);
  return handle;
}

BOOL DestroyWindow(HWND window) {
  auto own = OwnWindows().find(WindowOf(window));
  if (own == OwnWindows().end()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  Send(window, WM_DESTROY, 0, 0);
  // Children and owned windows go with it, each told so.
  for (HWND child : OwnChildrenOf(window))
    DestroyWindow(child);
  Send(window, WM_NCDESTROY, 0, 0);
  OwnWindows().erase(WindowOf(window));
  Display* display = OpenDisplay();
  XDestroyWindow(display, WindowOf(window));
  XSync(display, False);
  return TRUE;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_NCCREATE) return TRUE;
  if (message == WM_CLOSE) DestroyWindow(window);
  return 0;
}

BOOL GetMessageA(LPMSG message, HWND, UINT, UINT) {
  if (quitPosted) {
    quitPosted = false;
    memset(message, 0, sizeof *message);
    message->message = WM_QUIT;
    message->wParam = static_cast<WPARAM>(quitCode);
    return FALSE;
  }
  Display* display = OpenDisplay();
  if (!display) return -1;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (Translate(display, &event, message)) return TRUE;
  }
}

LRESULT DispatchMessageA(const MSG* message) {
  return Send(message->hwnd, message->message, message->wParam, message->lParam);
}

void PostQuitMessage(int exitCode) {
  quitPosted = true;
  quitCode = exitCode;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
  Display* display = OpenDisplay();
  XWindowAttributes attributes;
  if (!display || !ReadAttributes(display, window, &attributes)) return FALSE;
  *rect = RECT{0, 0, attributes.width, attributes.height};
  return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  Display* display = OpenDisplay();
  XWindowAttributes attributes;
  if (!display || !ReadAttributes(display, window, &attributes)) return FALSE;
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(display, WindowOf(window), RootOf(display), 0, 0, &x, &y, &child);
  *rect = RECT{x, y, x + attributes.width, y + attributes.height};
  DWORD style = 0, exStyle = 0;
  if (ReadStyles(display, WindowOf(window), &style, &exStyle)) AdjustWindowRect(rect, style, FALSE);
  return TRUE;
}

int GetWindowTextA(HWND window, LPSTR text, int size) {
  Display* display = OpenDisplay();
  if (!display) return 0;
  char* name = nullptr;
  int length = XFetchName(display, WindowOf(window), &name) && name ? CopyCut(name, text, size)
                                                                    : CopyCut("", text, size);
  if (name) XFree(name);
  RequestsFailed(display);
  return length;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  Display* display = OpenDisplay();
  if (!display) return FALSE;
  RequestsFailed(display);
  XStoreName(display, WindowOf(window), text ? text : "");
  if (!RequestsFailed(display)) return TRUE;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

LONG GetWindowLongA(HWND window, int index) {
  Display* display = OpenDisplay();
  DWORD style = 0, exStyle = 0;
  if (!display || !ReadStyles(display, WindowOf(window), &style, &exStyle)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (index == GWL_EXSTYLE) return static_cast<LONG>(exStyle);
  if (index != GWL_STYLE) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  style &= ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  if (IsWindowVisible(window)) style |= WS_VISIBLE;
  if (IsIconic(window)) style |= WS_MINIMIZE;
  if (IsMaximized(display, WindowOf(window))) style |= WS_MAXIMIZE;
  return static_cast<LONG>(style);
}

int GetClassNameA(HWND window, LPSTR name, int size) {
  Display* display = OpenDisplay();
  if (!display) return 0;
  XClassHint classHint = {nullptr, nullptr};
  int length = 0;
  if (XGetClassHint(display, WindowOf(window), &classHint) && classHint.res_class)
    length = CopyCut(classHint.res_class, name, size);
  else
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  if (classHint.res_name) XFree(classHint.res_name);
  if (classHint.res_class) XFree(classHint.res_class);
  RequestsFailed(display);
  return length;
}

int ShowCursor(BOOL show) {
  int before = cursorCounter;
  cursorCounter += show ? 1 : -1;
  if ((before < 0) != (cursorCounter < 0)) ApplyCursorToOwnWindows();
  return cursorCounter;
}
