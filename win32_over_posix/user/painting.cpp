// Device contexts of a window's client area: text drawn and pixels read
// on the display. Xlib calls only; errors as Win32 codes.
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/user/windowing.h"
#include "win32_over_posix/internal/x11.h"

#include <X11/Xutil.h>

#include <map>

namespace {

// One entry lives from BeginPaint to the matching EndPaint, and the HDC is its key in the table.
// Width and height are copied at BeginPaint, so GetPixel checks against the size of that moment,
// even if the window is resized while it is painted.
struct DeviceContext {
  Window window;
  GC gc;
  int ascent;  // of the font, from the text's top to its baseline
  int width, height;
};

// Handles are numbers of this table, so a stale or made-up one finds
// nothing instead of memory.
std::map<uintptr_t, DeviceContext>& Contexts() {
  static std::map<uintptr_t, DeviceContext> contexts;
  return contexts;
}

// The pointer leads into the map and holds until EndPaint erases that entry; adding other contexts
// does not move it. An unknown handle, null included, sets ERROR_INVALID_HANDLE.
DeviceContext* ContextOf(HDC dc) {
  auto known = Contexts().find(reinterpret_cast<uintptr_t>(dc));
  if (known != Contexts().end()) return &known->second;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// Whether the window's class has a brush the display paints exposed parts
// with.
bool HasBackground(Display* display, Window window) {
  XClassHint classHint = {nullptr, nullptr};
  if (!XGetClassHint(display, window, &classHint)) return false;
  const WindowClass* known = FindWindowClass(classHint.res_class);
  unsigned long rgb;
  bool background = known && BrushColor(known->attributes.hbrBackground, &rgb);
  // Freed only now, because the lookup above still reads res_class.
  XFree(classHint.res_name);
  XFree(classHint.res_class);
  return background;
}

// A GC's id is accepted in place of a font's, which gives the metrics of the server's default font
// without loading one. Freeing with a null name list releases just the structure. With no metrics
// the ascent is 0, and TextOutA then takes y as the baseline.
int FontAscent(Display* display, GC gc) {
  XFontStruct* font = XQueryFont(display, XGContextFromGC(gc));
  if (!font) return 0;
  int ascent = font->ascent;
  XFreeFontInfo(nullptr, font, 1);
  return ascent;
}

}  // namespace

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  Display* display = OpenDisplay();
  XWindowAttributes attributes;
  if (!display || !ReadAttributes(display, window, &attributes)) return nullptr;
  int screen = DefaultScreen(display);
  GC gc = XCreateGC(display, WindowOf(window), 0, nullptr);
  XSetForeground(display, gc, BlackPixel(display, screen));
  XSetBackground(display, gc, WhitePixel(display, screen));
  static uintptr_t lastHandle = 0;
  // Incremented before use, so the first handle is 1 and a context is never mistaken for null.
  HDC dc = reinterpret_cast<HDC>(++lastHandle);
  Contexts()[lastHandle] = DeviceContext{WindowOf(window), gc, FontAscent(display, gc),
                                         attributes.width, attributes.height};
  *paint = PAINTSTRUCT{};
  paint->hdc = dc;
  // With no brush that paints, the display leaves exposed parts as they are and the caller has to
  // erase them.
  paint->fErase = !HasBackground(display, WindowOf(window));
  paint->rcPaint = RECT{0, 0, attributes.width, attributes.height};
  return dc;
}

// An unknown handle still returns TRUE, though the last error is set. The GC goes before the
// erase, which ends the life of `context`; the flush sends the drawing still buffered.
BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  DeviceContext* context = ContextOf(paint->hdc);
  if (!context) return TRUE;
  Display* display = OpenDisplay();
  XFreeGC(display, context->gc);
  Contexts().erase(reinterpret_cast<uintptr_t>(paint->hdc));
  XFlush(display);
  return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
  DeviceContext* context = ContextOf(dc);
  if (!context) return FALSE;
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Win32 gives the top of the text, X wants the baseline: y 10 with an ascent of 11 draws at 21.
  // The image form also fills the cells behind the characters with the white background.
  if (count > 0)
    XDrawImageString(OpenDisplay(), context->window, context->gc, x, y + context->ascent, text,
                     count);
  return TRUE;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  DeviceContext* context = ContextOf(dc);
  // In a window 100 wide, x 99 is read and x 100 gives CLR_INVALID.
  if (!context || x < 0 || y < 0 || x >= context->width || y >= context->height)
    return CLR_INVALID;
  Display* display = OpenDisplay();
  XImage* image = XGetImage(display, context->window, x, y, 1, 1, AllPlanes, ZPixmap);
  RequestsFailed(display);
  if (!image) return CLR_INVALID;
  XColor color = {};
  color.pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  XQueryColor(display, DefaultColormap(display, DefaultScreen(display)), &color);
  // X channels have 16 bits and COLORREF's have 8, so the high byte is kept: 0xC0C0 becomes 0xC0.
  return RGB(color.red >> 8, color.green >> 8, color.blue >> 8);
}
