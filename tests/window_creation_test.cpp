/*
 * Checks the records that describe a window, the windows made from them, and what those show and
 * paint. Most tests fill a WindowSpec with MakeWindowSpec or MakeWindowSpecEx, change a few
 * fields, create the window and compare the system's answers with the record. The window
 * procedures leave what they saw in globals, which are cleared before the creation that is to be
 * observed. Each test that creates windows uses class names of its own, because a registered class
 * keeps its first procedure and brush. Tests that need the display skip themselves where there is
 * none.
 */
#include "patchlib/window/window_creation.h"

#include "tests/screen_user.h"
#include "tests/support.h"

#include <gtest/gtest.h>

namespace {

// Which window each procedure saw created.
HWND createdByFirst = nullptr;
HWND createdBySecond = nullptr;

// WM_CREATE arrives while the creating call is still running, so the global is set by the time
// that call returns.
LRESULT CALLBACK FirstProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) createdByFirst = window;
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK SecondProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) createdBySecond = window;
  return DefWindowProcA(window, message, wParam, lParam);
}

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

// Destroys the test's window at the end of the scope.
struct OwnedWindow {
  explicit OwnedWindow(HWND made) : window(made) {}
  // Null is allowed, so a test can wrap the result first and assert on it afterwards. When an
  // ASSERT leaves the test early, the window is still destroyed.
  ~OwnedWindow() {
    if (window) DestroyWindow(window);
  }
  HWND window;
};

RECT WindowRect(HWND window) {
  // Zeroed, so that a failed call yields an empty rectangle beside its failure and not stray
  // numbers.
  RECT rect = {0, 0, 0, 0};
  EXPECT_TRUE(GetWindowRect(window, &rect));
  return rect;
}

LONG Height(const RECT& rect) { return rect.bottom - rect.top; }
LONG Width(const RECT& rect) { return rect.right - rect.left; }

// How much taller a menu bar makes the outer rectangle of `style`.
LONG MenuAllowance(DWORD style) {
  RECT plain = {0, 0, 640, 480}, menu = plain;
  AdjustWindowRect(&plain, style, FALSE);
  AdjustWindowRect(&menu, style, TRUE);
  // The menu bar moves only the top edge, upwards and so to a smaller number: tops of -26 and -46
  // would give 20.
  return plain.top - menu.top;
}

// Kinds 2, 3 and -1 must fall back to the style of kind 0. The lookup and the record are both
// checked, so that the two cannot drift apart.
TEST(WindowKindStyle, OnlyKindOneIsThePopup) {
  struct Case {
    int kind;
    DWORD style;
  } cases[] = {
      {0, 0x00CA0000}, {1, 0x81000000}, {2, 0x00CA0000}, {3, 0x00CA0000}, {-1, 0x00CA0000}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetWindowKindStyle(c.kind), c.style) << c.kind;
    EXPECT_EQ(MakeWindowSpec("C", "T", c.kind, FirstProc, Instance(), 1, 2).style, c.style)
        << c.kind;
  }
}

TEST(MakeWindowSpec, FillsTheFirstFamilyRecord) {
  WindowSpec description = MakeWindowSpec("Class", "Title", 0, FirstProc, Instance(), 640, 480);
  EXPECT_STREQ(description.className, "Class");
  EXPECT_STREQ(description.title, "Title");
  EXPECT_EQ(description.instance, Instance());
  EXPECT_EQ(description.wndProc, FirstProc);
  EXPECT_EQ(description.menuName, nullptr);
  EXPECT_EQ(description.x, CW_USEDEFAULT);
  EXPECT_EQ(description.y, CW_USEDEFAULT);
  EXPECT_EQ(description.width, 640);
  EXPECT_EQ(description.height, 480);
  EXPECT_EQ(description.brush, BLACK_BRUSH);
  EXPECT_EQ(description.kind, 0);
}

// The same 77 goes in for every kind, and only kind 4 drops it to 0. Only kind 3 gets no brush
// (-1). Kind 9 stands for a number without a style of its own: its style is 0, yet brush and extra
// value are filled in.
TEST(MakeWindowSpecEx, StyleBrushAndExtraValueByKind) {
  struct Case {
    int kind;
    DWORD style;  // 0 where the initialiser leaves it unset
    int brush;
    DWORD extraValue;
  } cases[] = {
      {0, 0x10CA0000, WHITE_BRUSH, 77}, {1, 0x00CE0000, WHITE_BRUSH, 77},
      {2, 0x10C00000, WHITE_BRUSH, 77}, {3, 0, -1, 77},
      {4, 0x00C00000, WHITE_BRUSH, 0},  {9, 0, WHITE_BRUSH, 77},
  };
  for (const Case& c : cases) {
    WindowSpec description =
        MakeWindowSpecEx("Class", "Title", c.kind, SecondProc, Instance(), 77, 3, 4);
    EXPECT_EQ(description.style, c.style) << c.kind;
    EXPECT_EQ(description.brush, c.brush) << c.kind;
    EXPECT_EQ(description.extraValue, c.extraValue) << c.kind;
    EXPECT_EQ(description.menuFlag, FALSE) << c.kind;
    EXPECT_EQ(description.menuName, nullptr) << c.kind;
    EXPECT_EQ(description.x, CW_USEDEFAULT) << c.kind;
    EXPECT_EQ(description.width, 3) << c.kind;
    EXPECT_EQ(description.height, 4) << c.kind;
  }
}

TEST(CreateSpecWindow, CaptionedWindowHasTheClientAreaAsked) {
  // The size in the record is that of the client area. CreateSpecWindow writes the outer rectangle
  // into `frame` through the pointer, so the record must be read after the call.
  WindowSpec description =
      MakeWindowSpec("PatchrunCaptioned", "Captioned", 0, FirstProc, Instance(), 640, 480);
  OwnedWindow made(CreateSpecWindow(&description));
  ASSERT_NE(made.window, nullptr);
  RECT client;
  ASSERT_TRUE(GetClientRect(made.window, &client));
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  // The outer rectangle relative to the client origin.
  EXPECT_LT(description.frame.left, 0);
  EXPECT_LT(description.frame.top, 0);
  EXPECT_GT(description.frame.right, 640);
  EXPECT_GT(description.frame.bottom, 480);
  RECT outer = WindowRect(made.window);
  // Only the sizes can be compared: the record left the place to the system with CW_USEDEFAULT.
  EXPECT_EQ(Width(outer), Width(description.frame));
  EXPECT_EQ(Height(outer), Height(description.frame));
}

TEST(CreateSpecWindow, KindOneIsAMaximizedPopupWhoseNormalPlaceIsTheOrigin) {
  WindowSpec description =
      MakeWindowSpec("PatchrunKindOne", "Popup", 1, FirstProc, Instance(), 640, 480);
  // A place other than the origin, to show that kind 1 does not use it.
  description.x = 50;
  description.y = 60;
  OwnedWindow made(CreateSpecWindow(&description));
  ASSERT_NE(made.window, nullptr);
  EXPECT_EQ(description.frame.left, 0);
  EXPECT_EQ(description.frame.top, 0);
  // The popup has no border, so its frame is just the size asked.
  EXPECT_EQ(description.frame.right, 640);
  EXPECT_EQ(description.frame.bottom, 480);
  // WS_MAXIMIZE: the system makes it as large as the screen...
  EXPECT_TRUE(GetWindowLongA(made.window, GWL_STYLE) & WS_MAXIMIZE);
  RECT outer = WindowRect(made.window);
  EXPECT_EQ(outer.left, 0);
  EXPECT_EQ(outer.top, 0);
  EXPECT_EQ(outer.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(outer.bottom, GetSystemMetrics(SM_CYSCREEN));
  // ...and restoring it shows the place and size it was created with.
  ShowWindow(made.window, SW_RESTORE);
  EXPECT_FALSE(GetWindowLongA(made.window, GWL_STYLE) & WS_MAXIMIZE);
  outer = WindowRect(made.window);
  EXPECT_EQ(outer.left, 0);
  EXPECT_EQ(outer.top, 0);
  EXPECT_EQ(Width(outer), 640);
  EXPECT_EQ(Height(outer), 480);
}

TEST(CreateSpecWindow, AllowsForAMenuBarExactlyWhenTheClassNamesAMenu) {
  WindowSpec plain = MakeWindowSpec("PatchrunNoMenu", "Plain", 0, FirstProc, Instance(), 300, 200);
  WindowSpec withMenu =
      MakeWindowSpec("PatchrunWithMenu", "Menu", 0, FirstProc, Instance(), 300, 200);
  // Only this field differs in what sizes the window; a name being set is enough for the
  // allowance.
  withMenu.menuName = "PatchrunMissingMenu";
  OwnedWindow first(CreateSpecWindow(&plain));
  OwnedWindow second(CreateSpecWindow(&withMenu));
  ASSERT_NE(first.window, nullptr);
  ASSERT_NE(second.window, nullptr);
  LONG allowance = MenuAllowance(plain.style);
  // With an allowance of 0 the comparisons below would hold even if the menu were ignored.
  ASSERT_GT(allowance, 0);
  // The room for the menu goes on top, so the top edge moves up and the other three stay.
  EXPECT_EQ(withMenu.frame.top, plain.frame.top - allowance);
  EXPECT_EQ(withMenu.frame.left, plain.frame.left);
  EXPECT_EQ(withMenu.frame.right, plain.frame.right);
  EXPECT_EQ(withMenu.frame.bottom, plain.frame.bottom);
  EXPECT_EQ(Height(WindowRect(second.window)), Height(WindowRect(first.window)) + allowance);
}

TEST(CreateSpecWindowEx, MenuFlagAloneDecidesTheMenuBar) {
  WindowSpec description =
      MakeWindowSpecEx("PatchrunExMenu", "Menu", 1, FirstProc, Instance(), 0, 300, 200);
  // The name is set for both windows and only the flag changes in between, so a difference in
  // height can come from the flag alone.
  description.menuName = "PatchrunMissingMenu";
  OwnedWindow unflagged(CreateSpecWindowEx(description));
  description.menuFlag = TRUE;
  OwnedWindow flagged(CreateSpecWindowEx(description));
  ASSERT_NE(unflagged.window, nullptr);
  ASSERT_NE(flagged.window, nullptr);
  RECT expected = {0, 0, 300, 200};
  // Gives the outer size without a menu: the unflagged window must match it although its class
  // names one.
  AdjustWindowRect(&expected, description.style, FALSE);
  EXPECT_EQ(Height(WindowRect(unflagged.window)), Height(expected));
  EXPECT_EQ(Width(WindowRect(unflagged.window)), Width(expected));
  EXPECT_EQ(Height(WindowRect(flagged.window)),
            Height(expected) + MenuAllowance(description.style));
  // The caller's record is a copy: its frame stays as it was.
  EXPECT_EQ(description.frame.right, 0);
}

TEST(CreateSpecWindowEx, KindThreeIsATopmostPopupOverTheScreen) {
  WindowSpec description =
      MakeWindowSpecEx("PatchrunFullScreen", "Title", 3, FirstProc, Instance(), 0, 10, 20);
  // Style, place and size are set to values that must not come through: the window is to cover the
  // screen from the origin as a popup without the thick frame.
  description.style = WS_CAPTION | WS_THICKFRAME;
  description.x = 30;
  description.y = 40;
  OwnedWindow made(CreateSpecWindowEx(description));
  ASSERT_NE(made.window, nullptr);
  // Filled with the width first, then the height.
  int screen[2];
  GetScreenSize(screen);
  EXPECT_EQ(screen[0], GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(screen[1], GetSystemMetrics(SM_CYSCREEN));
  ASSERT_GT(screen[0], 0);
  RECT outer = WindowRect(made.window);
  EXPECT_EQ(outer.left, 0);
  EXPECT_EQ(outer.top, 0);
  EXPECT_EQ(outer.right, screen[0]);
  // One row more than the screen: a height of 1080 gives a bottom of 1081.
  EXPECT_EQ(outer.bottom, screen[1] + 1);
  EXPECT_TRUE(GetWindowLongA(made.window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  DWORD style = static_cast<DWORD>(GetWindowLongA(made.window, GWL_STYLE));
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & WS_THICKFRAME);
  char title[16] = "unchanged";
  EXPECT_EQ(GetWindowTextA(made.window, title, sizeof title), 0);
  WNDCLASSA registered;
  ASSERT_TRUE(GetClassInfoA(Instance(), "PatchrunFullScreen", &registered));
  // The kind's brush is -1, so the class is registered without a background.
  EXPECT_EQ(registered.hbrBackground, nullptr);
}

TEST(CreateSpecWindowEx, SecondWindowOfAClassUsesTheFirstRegistration) {
  WindowSpec first =
      MakeWindowSpecEx("PatchrunShared", "First", 0, FirstProc, Instance(), 0, 100, 100);
  // Asks for the same class with another procedure, and below with another brush, so that either
  // one taking effect would show.
  WindowSpec second =
      MakeWindowSpecEx("PatchrunShared", "Second", 1, SecondProc, Instance(), 0, 100, 100);
  second.brush = BLACK_BRUSH;
  OwnedWindow firstWindow(CreateSpecWindowEx(first));
  // Cleared after the first window has reported itself, so that what is read below comes from the
  // second creation alone.
  createdByFirst = createdBySecond = nullptr;
  OwnedWindow secondWindow(CreateSpecWindowEx(second));
  ASSERT_NE(secondWindow.window, nullptr);
  // The second record names SecondProc, yet its window runs the procedure the class was first
  // registered with.
  EXPECT_EQ(createdByFirst, secondWindow.window);
  EXPECT_EQ(createdBySecond, nullptr);
  WNDCLASSA registered;
  ASSERT_TRUE(GetClassInfoA(Instance(), "PatchrunShared", &registered));
  EXPECT_EQ(registered.lpfnWndProc, FirstProc);
  EXPECT_EQ(registered.hbrBackground, GetStockObject(WHITE_BRUSH));
}

struct VisibilityCase {
  // False for MakeWindowSpec with CreateSpecWindow, true for MakeWindowSpecEx with
  // CreateSpecWindowEx.
  bool secondFamily;
  int kind;
  bool visible;  // at creation, as the style says
};

// A window of the kind as its family's initialiser describes it, titled
// `title` (kind 3 has no title of its own: it gets one afterwards, so that
// the display can be asked about it).
HWND CreateOfKind(const VisibilityCase& c, const std::string& title) {
  // One class per family and kind, "PatchrunSeen13" for kind 3 of the second family, so that no
  // case meets a class registered by another.
  std::string className = "PatchrunSeen" + std::to_string(c.secondFamily) + std::to_string(c.kind);
  if (!c.secondFamily) {
    WindowSpec description =
        MakeWindowSpec(className.c_str(), title.c_str(), c.kind, FirstProc, Instance(), 200, 100);
    return CreateSpecWindow(&description);
  }
  WindowSpec description = MakeWindowSpecEx(className.c_str(), title.c_str(), c.kind, FirstProc,
                                            Instance(), 0, 200, 100);
  HWND window = CreateSpecWindowEx(description);
  if (window && c.kind == 3) SetWindowTextA(window, title.c_str());
  return window;
}

// Asks twice: the system for its own flag, and the display for what it holds. The display is
// searched by title, so the title must belong to one window only.
void ExpectSeen(HWND window, const std::string& title, bool visible) {
  EXPECT_EQ(IsWindowVisible(window) != FALSE, visible);
  DisplayView view = LookOnDisplay(title);
  EXPECT_EQ(view.mapped, visible ? 1 : 0);
  EXPECT_EQ(view.foundVisible, visible ? 1 : 0);
}

// Visible is what the user sees: the window as the display server holds
// it, for every kind, and after ShowWindow the other way round.
TEST(WindowVisibility, EveryKindAppearsAsItsStyleSays) {
  if (!ScreenAvailable()) GTEST_SKIP() << "no display to ask";
  // In the second family kinds 0 and 2 are visible, the two whose styles in the
  // StyleBrushAndExtraValueByKind table start with 0x10.
  const VisibilityCase cases[] = {
      {false, 0, false}, {false, 1, false}, {true, 0, true},  {true, 1, false},
      {true, 2, true},   {true, 3, false},  {true, 4, false},
  };
  for (const VisibilityCase& c : cases) {
    SCOPED_TRACE(std::string(c.secondFamily ? "MakeWindowSpecEx" : "MakeWindowSpec") +
                 " kind " + std::to_string(c.kind));
    // The process id keeps the title apart from windows of another test process on the same
    // display.
    std::string title = "PatchrunSeen-" + std::to_string(c.secondFamily) + "-" +
                        std::to_string(c.kind) + "-" + std::to_string(GetCurrentProcessId());
    OwnedWindow made(CreateOfKind(c, title));
    ASSERT_NE(made.window, nullptr);
    // A window made later is mapped later: once it shows, the display has
    // carried out whatever the creation asked.
    std::string later = title + "-later";
    // Of kind 0 in the second family, so it shows from its creation without a ShowWindow.
    WindowSpec marker = MakeWindowSpecEx("PatchrunSeenLater", later.c_str(), 0, FirstProc,
                                         Instance(), 0, 50, 50);
    OwnedWindow after(CreateSpecWindowEx(marker));
    ASSERT_NE(after.window, nullptr);
    EXPECT_EQ(AwaitOnDisplay(later, true).foundVisible, 1);
    ExpectSeen(made.window, title, c.visible);
    // Turns the state round, so each kind is seen both shown and hidden, whatever it began as.
    ShowWindow(made.window, c.visible ? SW_HIDE : SW_SHOW);
    // The display may carry out the change after ShowWindow has returned, so the test waits before
    // it looks.
    AwaitOnDisplay(title, !c.visible);
    ExpectSeen(made.window, title, !c.visible);
  }
}

// What a window procedure got and read back while it painted once.
struct PaintRecord {
  bool drawText;  // asked: draw and read back, or only begin and end
  bool painted;
  HDC dc;
  PAINTSTRUCT paint;
  RECT client;
  BOOL oneLetter, firstOfEight, noLetter, negativeCount, allEight;
  // The rightmost inked column of each row of text; -1 for none.
  int oneLetterEnd, firstOfEightEnd, noLetterEnd, allEightEnd;
  COLORREF corner, pastTheRight;
  BOOL ended;
};
// PaintOnce clears it, PaintingProc fills it and the tests read it once the window is gone. By
// then `dc` is only a value to compare, no longer one to draw with.
PaintRecord seenPaint;

const COLORREF kWhite = RGB(255, 255, 255);
const int kTextLeft = 10;
// A row of text in either build's default font fits, and eight letters of
// it in the width looked at.
const int kRowHeight = 24;
// The client area must be at least this wide, as the test asserts: outside it GetPixel gives
// CLR_INVALID, which is not white and would count as ink.
const int kInkWidth = 170;

// The rightmost column of the band of rows from `top` holding a pixel that
// is not white; -1 when there is none.
int InkEnd(HDC dc, int top) {
  // Goes from right to left, so the first hit is the answer. With ink in columns 10 to 21 it finds
  // 169 down to 22 white and returns 21.
  for (int x = kInkWidth - 1; x >= 0; --x)
    for (int y = top; y < top + kRowHeight; ++y)
      if (GetPixel(dc, x, y) != kWhite) return x;
  return -1;
}

// Draws a row of text per case, each a band of its own, and reads back what
// the display holds.
void DrawAndLook(PaintRecord& seen) {
  const char eight[] = "WWWWWWWW";
  seen.oneLetter = TextOutA(seen.dc, kTextLeft, 0, eight, 1);
  // Begins with the same letter as the row above, so both must end in the same column; if the
  // count were ignored, the other letters would show.
  seen.firstOfEight = TextOutA(seen.dc, kTextLeft, kRowHeight, "WXXXXXXX", 1);
  // This call and the next share one band, as neither may draw: ink from either would show in
  // `noLetterEnd`.
  seen.noLetter = TextOutA(seen.dc, kTextLeft, 2 * kRowHeight, eight, 0);
  seen.negativeCount = TextOutA(seen.dc, kTextLeft, 2 * kRowHeight, eight, -1);
  seen.allEight = TextOutA(seen.dc, kTextLeft, 3 * kRowHeight, eight, 8);
  seen.oneLetterEnd = InkEnd(seen.dc, 0);
  seen.firstOfEightEnd = InkEnd(seen.dc, kRowHeight);
  seen.noLetterEnd = InkEnd(seen.dc, 2 * kRowHeight);
  seen.allEightEnd = InkEnd(seen.dc, 3 * kRowHeight);
  // The last pixel inside the client area, then the first column outside it.
  seen.corner = GetPixel(seen.dc, seen.client.right - 1, seen.client.bottom - 1);
  seen.pastTheRight = GetPixel(seen.dc, seen.client.right, 0);
}

// Only the first WM_PAINT.
LRESULT CALLBACK PaintingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Later paint messages go to the default handling, so the record stays that of the first.
  if (message != WM_PAINT || seenPaint.painted)
    return DefWindowProcA(window, message, wParam, lParam);
  PaintRecord& seen = seenPaint;
  // Must come before any drawing: it gives the context and marks the area as painted. Without it
  // the system would go on sending WM_PAINT.
  seen.dc = BeginPaint(window, &seen.paint);
  GetClientRect(window, &seen.client);
  if (seen.drawText) DrawAndLook(seen);
  seen.ended = EndPaint(window, &seen.paint);
  // Set last, as it ends the loop in PaintOnce, which then destroys the window.
  seen.painted = true;
  return 0;
}

// A shown window of class `className` with the background brush `brush`
// (-1: none), run until it has painted once.
void PaintOnce(const char* className, int brush, bool drawText) {
  seenPaint = PaintRecord{};
  // Set before the window exists, since PaintingProc may already be called during the creation.
  seenPaint.drawText = drawText;
  WindowSpec description =
      MakeWindowSpecEx(className, className, 0, PaintingProc, Instance(), 0, 200, 120);
  // Replaces the white brush of kind 0. That kind is visible from the start, so a paint message
  // comes without a ShowWindow.
  description.brush = brush;
  OwnedWindow made(CreateSpecWindowEx(description));
  ASSERT_NE(made.window, nullptr);
  MSG message;
  // A quit message (0) or an error (-1) ends the loop too. `painted` is then still false, which
  // the callers assert on.
  while (!seenPaint.painted && GetMessageA(&message, nullptr, 0, 0) > 0)
    DispatchMessageA(&message);
}

TEST(Painting, TextDrawnShowsOnTheDisplayAsManyLettersAsCounted) {
  if (!ScreenAvailable()) GTEST_SKIP() << "no display to draw on";
  PaintOnce("PatchrunPainted", WHITE_BRUSH, true);
  const PaintRecord& seen = seenPaint;
  ASSERT_TRUE(seen.painted);
  ASSERT_NE(seen.dc, nullptr);
  ASSERT_GE(seen.client.right, kInkWidth);
  EXPECT_EQ(seen.paint.hdc, seen.dc);
  EXPECT_TRUE(seen.oneLetter);
  EXPECT_TRUE(seen.firstOfEight);
  EXPECT_TRUE(seen.noLetter);
  EXPECT_FALSE(seen.negativeCount);
  EXPECT_TRUE(seen.allEight);
  EXPECT_GT(seen.oneLetterEnd, kTextLeft);
  // The count bounds what is read: of eight letters only the first shows.
  EXPECT_EQ(seen.firstOfEightEnd, seen.oneLetterEnd);
  EXPECT_EQ(seen.noLetterEnd, -1);
  // A loose bound, so that it holds for different fonts: if one letter ends at 21, eight must pass
  // 10 + 4 * 11 = 54.
  EXPECT_GT(seen.allEightEnd, kTextLeft + 4 * (seen.oneLetterEnd - kTextLeft));
  // Nothing was drawn there, so white shows that the class brush reached the last pixel.
  EXPECT_EQ(seen.corner, kWhite);
  EXPECT_EQ(seen.pastTheRight, CLR_INVALID);
  EXPECT_TRUE(seen.ended);
}

TEST(Painting, TheWholeNewClientIsToPaintAndErasedWhereTheClassHasABrush) {
  if (!ScreenAvailable()) GTEST_SKIP() << "no display to draw on";
  struct Case {
    const char* className;
    int brush;
    BOOL erase;
  } cases[] = {{"PatchrunPaintedBrush", BLACK_BRUSH, FALSE}, {"PatchrunPaintedBare", -1, TRUE}};
  for (const Case& c : cases) {
    PaintOnce(c.className, c.brush, false);
    ASSERT_TRUE(seenPaint.painted) << c.className;
    EXPECT_EQ(seenPaint.paint.fErase, c.erase) << c.className;
    // A new window has nothing painted yet, so the area must be the whole client rectangle and not
    // a part of it.
    const RECT& area = seenPaint.paint.rcPaint;
    EXPECT_EQ(area.left, 0) << c.className;
    EXPECT_EQ(area.top, 0) << c.className;
    EXPECT_EQ(area.right, seenPaint.client.right) << c.className;
    EXPECT_EQ(area.bottom, seenPaint.client.bottom) << c.className;
  }
}

TEST(Painting, AWindowThatIsGoneGivesNoContext) {
  if (!ScreenAvailable()) GTEST_SKIP() << "no display to ask";
  WindowSpec description =
      MakeWindowSpecEx("PatchrunPaintedGone", "Gone", 1, FirstProc, Instance(), 0, 50, 50);
  // A plain handle and no OwnedWindow, as the test destroys the window itself before it asks for a
  // context.
  HWND window = CreateSpecWindowEx(description);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(DestroyWindow(window));
  PAINTSTRUCT paint;
  EXPECT_EQ(BeginPaint(window, &paint), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
