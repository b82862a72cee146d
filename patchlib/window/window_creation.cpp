/*
 * Turns window descriptions into a registered class and a top-level window. Both families take the
 * same path: an initialiser fills a WindowSpec, the caller may adjust it, and the matching
 * creation registers the class before it creates the window. The kind is read again at creation,
 * and the families number kinds differently (1 is a maximized popup in one, a sizable window in
 * the other), so a description belongs with the creation of its own family.
 */
#include "patchlib/window/window_creation.h"

namespace {

const int kFirstFamilyPopup = 1;
const int kFullScreenPopup = 3;
const int kCaptionOnlyNoExtra = 4;
const int kNoBrush = -1;

void RegisterWindowClass(const WindowSpec& description, HBRUSH background) {
  WNDCLASSA windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = description.wndProc;
  windowClass.hInstance = description.instance;
  windowClass.hIcon = LoadIconA(description.instance, MAKEINTRESOURCEA(1));
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = background;
  windowClass.lpszMenuName = description.menuName;
  windowClass.lpszClassName = description.className;
  // A class registered before stays as it was first registered.
  RegisterClassA(&windowClass);
}

// Stock objects belong to the system, so the brush needs no deleting.
HBRUSH StockBrush(int index) { return static_cast<HBRUSH>(GetStockObject(index)); }

// Sets `frame` to the outer rectangle of a width x height client area and
// creates the window there, at (x, y).
HWND CreateFramedWindow(WindowSpec* description, BOOL menu) {
  // AdjustWindowRect grows the rectangle outwards from the client area, so left and top usually
  // turn negative and the size must be taken as a difference. With 3-pixel borders and a 19-pixel
  // caption, 640 x 480 becomes (-3, -22, 643, 483), a window of 646 x 505.
  description->frame = RECT{0, 0, description->width, description->height};
  AdjustWindowRect(&description->frame, description->style, menu);
  return CreateWindowExA(0, description->className, description->title, description->style,
                         description->x, description->y,
                         description->frame.right - description->frame.left,
                         description->frame.bottom - description->frame.top, nullptr, nullptr,
                         description->instance, nullptr);
}

}  // namespace

DWORD GetWindowKindStyle(int kind) {
  if (kind == kFirstFamilyPopup) return WS_POPUP | WS_MAXIMIZE;
  return WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
}

WindowSpec MakeWindowSpec(LPCSTR className, LPCSTR title, int kind, WNDPROC wndProc,
                          HINSTANCE instance, int width, int height) {
  // Zeroing leaves menuName null, which CreateSpecWindow takes as no menu bar to allow for.
  WindowSpec description = {};
  description.className = className;
  description.title = title;
  description.instance = instance;
  description.style = GetWindowKindStyle(kind);
  description.x = CW_USEDEFAULT;
  description.y = CW_USEDEFAULT;
  description.width = width;
  description.height = height;
  description.brush = BLACK_BRUSH;
  description.kind = kind;
  description.wndProc = wndProc;
  return description;
}

HWND CreateSpecWindow(WindowSpec* description) {
  RegisterWindowClass(*description, StockBrush(description->brush));
  if (description->kind != kFirstFamilyPopup)
    return CreateFramedWindow(description, description->menuName != nullptr);
  // A popup without border or caption has equal client and window sizes, so nothing is adjusted,
  // and the description's x and y are not used.
  description->frame = RECT{0, 0, description->width, description->height};
  return CreateWindowExA(0, description->className, description->title, description->style, 0, 0,
                         description->width, description->height, nullptr, nullptr,
                         description->instance, nullptr);
}

WindowSpec MakeWindowSpecEx(LPCSTR className, LPCSTR title, int kind, WNDPROC wndProc,
                            HINSTANCE instance, DWORD extraValue, int width, int height) {
  static const DWORD kKindStyles[] = {
      WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
      WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX,
      WS_VISIBLE | WS_CAPTION,
      0,  // kind 3: the creation chooses its own style
      WS_CAPTION,
  };
  WindowSpec description = {};
  description.className = className;
  description.title = title;
  description.instance = instance;
  // The range test keeps the index inside the table. Kind 3 and unknown kinds keep the style 0
  // from the zeroing above.
  if (kind >= 0 && kind <= kCaptionOnlyNoExtra && kind != kFullScreenPopup)
    description.style = kKindStyles[kind];
  description.extraValue = kind == kCaptionOnlyNoExtra ? 0 : extraValue;
  description.x = CW_USEDEFAULT;
  description.y = CW_USEDEFAULT;
  description.width = width;
  description.height = height;
  description.brush = kind == kFullScreenPopup ? kNoBrush : WHITE_BRUSH;
  description.kind = kind;
  description.menuFlag = FALSE;
  description.wndProc = wndProc;
  return description;
}

// The description comes by value, so the frame computed here stays in the copy and the caller's
// record is unchanged.
HWND CreateSpecWindowEx(WindowSpec description) {
  RegisterWindowClass(description,
                      description.brush == kNoBrush ? nullptr : StockBrush(description.brush));
  if (description.kind != kFullScreenPopup)
    return CreateFramedWindow(&description, description.menuFlag);
  // Kind 3 ignores the style, position, size and title of the description. A 1920 x 1080 screen
  // gives a window of 1920 x 1081.
  int size[2];
  GetScreenSize(size);
  return CreateWindowExA(WS_EX_TOPMOST, description.className, nullptr, WS_POPUP, 0, 0, size[0],
                         size[1] + 1, nullptr, nullptr, description.instance, nullptr);
}

void GetScreenSize(int size[2]) {
  size[0] = GetSystemMetrics(SM_CXSCREEN);
  size[1] = GetSystemMetrics(SM_CYSCREEN);
}
