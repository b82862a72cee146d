/*
 * Checks window search, cursor, help, settings and single-instance calls against the real window
 * system. Most tests make short-lived windows whose class names are their own, so a search by
 * class meets only what the test made. Where a first instance must be another process, a holder is
 * started, its window is inspected from here, the claim is made, and the window's new state is
 * compared. Last errors and the cursor counter outlast a single call, so errors are read right
 * after the call concerned and the counter is put back. Mutex names must be unique, since other
 * processes see them too.
 */
#include "patchlib/window/process_services.h"

#include "tests/screen_user.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <limits.h>

namespace {

LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// Written by ChildProc on WM_DESTROY, so a test can tell which child was destroyed after its
// handle has become useless.
HWND destroyedChild = nullptr;

LRESULT CALLBACK ChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) destroyedChild = window;
  return DefWindowProcA(window, message, wParam, lParam);
}

// A window of its own class, destroyed at the end of the scope.
struct TestWindow {
  TestWindow(const char* className, DWORD style) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = PlainProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className;
    // The result is not checked: registering a name a second time fails, and the window is then
    // made from the class already there. Two TestWindows of one class rely on this.
    RegisterClassA(&windowClass);
    window = CreateWindowExA(0, className, "test", style, 20, 20, 160, 120, nullptr, nullptr,
                             windowClass.hInstance, nullptr);
    // An ASSERT cannot be used in a constructor, because it returns from the function. The test
    // goes on with a null window, which the destructor passes over.
    EXPECT_NE(window, nullptr) << className << ": error " << GetLastError();
  }
  ~TestWindow() {
    if (window) DestroyWindow(window);
  }
  HWND window;
};

const DWORD kShown = WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
const DWORD kHidden = WS_CAPTION | WS_SYSMENU;
// What FindVisibleWindowByClass stores when it finds nothing. It is not null, so a caller must go
// by the result, 0 for found and 1 for not found, and not by the handle.
HWND const kNothingFound = reinterpret_cast<HWND>(0x7FFE);

// A name no other test run on the machine uses.
std::string UniqueName(const char* what) {
  // The process id separates test programs running at once, and the counter separates calls within
  // one: process 4711 gets "patchrun-test-twice-4711-1" first, and its next name ends in 2.
  static int made = 0;
  return std::string("patchrun-test-") + what + "-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(++made);
}

TEST(FindVisibleWindowByClass, FindsAVisibleWindowAndPassesOverAHiddenOne) {
  TestWindow shown("PatchrunFindShown", kShown);
  TestWindow hidden("PatchrunFindHidden", kHidden);
  HWND found = nullptr;
  EXPECT_EQ(FindVisibleWindowByClass("PatchrunFindShown", &found), 0);
  EXPECT_EQ(found, shown.window);
  EXPECT_EQ(FindVisibleWindowByClass("PatchrunFindHidden", &found), 1);
  EXPECT_EQ(found, kNothingFound);
  EXPECT_EQ(FindVisibleWindowByClass("PatchrunNoSuchClass", &found), 1);
  EXPECT_EQ(found, kNothingFound);
  // Class names are compared with their case.
  EXPECT_EQ(FindVisibleWindowByClass("patchrunfindshown", &found), 1);
}

TEST(FindVisibleWindowByClass, TakesTheLowestHandleOfSeveral) {
  TestWindow first("PatchrunFindTwice", kShown);
  TestWindow second("PatchrunFindTwice", kShown);
  // Handle values need not follow the order of creation, so the expected window is worked out here
  // by number.
  HWND lowest =
      reinterpret_cast<uintptr_t>(first.window) < reinterpret_cast<uintptr_t>(second.window)
          ? first.window
          : second.window;
  HWND found = nullptr;
  EXPECT_EQ(FindVisibleWindowByClass("PatchrunFindTwice", &found), 0);
  EXPECT_EQ(found, lowest);
}

TEST(FindVisibleWindowByClass, FindsAChildWhileItsParentIsVisible) {
  WNDCLASSA childClass = {};
  childClass.lpfnWndProc = ChildProc;
  childClass.hInstance = GetModuleHandleA(nullptr);
  childClass.lpszClassName = "PatchrunFindChild";
  RegisterClassA(&childClass);
  HWND child = nullptr;
  {
    TestWindow parent("PatchrunFindParent", kShown);
    child = CreateWindowExA(0, "PatchrunFindChild", "child", WS_CHILD | WS_VISIBLE, 5, 5, 50, 40,
                            parent.window, nullptr, childClass.hInstance, nullptr);
    ASSERT_NE(child, nullptr);
    HWND found = nullptr;
    EXPECT_EQ(FindVisibleWindowByClass("PatchrunFindChild", &found), 0);
    EXPECT_EQ(found, child);
    // The child keeps its own WS_VISIBLE style. It drops out of the search because a window counts
    // as visible only while all its parents are.
    ShowWindow(parent.window, SW_HIDE);
    EXPECT_EQ(FindVisibleWindowByClass("PatchrunFindChild", &found), 1);
    EXPECT_EQ(found, kNothingFound);
    // Cleared just before the parent's destructor runs at the brace, so the check after it can
    // only be met by that destruction. DestroyWindow sends WM_DESTROY to the children before it
    // returns, and no message loop is needed.
    destroyedChild = nullptr;
  }
  // The child goes with its parent.
  EXPECT_EQ(destroyedChild, child);
}

TEST(FindVisibleWindowByClass, ComparesTheFirst31CharactersOfTheClassName) {
  const char kLong[] = "PatchrunClassNameLongerThan31Characters";
  TestWindow shown(kLong, kShown);
  HWND found = nullptr;
  // The window's class name has 39 characters and is cut to 31 for the comparison, but the name
  // searched for is not. The full name therefore never matches, while its first 31 characters do.
  EXPECT_EQ(FindVisibleWindowByClass(kLong, &found), 1);
  EXPECT_EQ(found, kNothingFound);
  EXPECT_EQ(FindVisibleWindowByClass(std::string(kLong, 31).c_str(), &found), 0);
  EXPECT_EQ(found, shown.window);
}

// The counter's value, read by a raise and the lowering back.
int CursorCounter() {
  // ShowCursor returns the counter after the change, so a counter of -1 gives 0 here and 0 - 1 =
  // -1 as the result. The lowering call must follow, or each reading would raise the counter by
  // one.
  int raised = ShowCursor(TRUE);
  ShowCursor(FALSE);
  return raised - 1;
}

void SetCursorCounter(int target) {
  int counter = CursorCounter();
  while (counter != target)
    counter = ShowCursor(counter < target);
}

TEST(ForceCursor, LeavesTheCounterAtZeroOrMinusOneFromAnyStart) {
  int before = CursorCounter();
  // The starts lie on both sides of the two goals and on them. The cursor shows from 0 upwards, so
  // 0 and -1 are the nearest values for shown and hidden.
  for (int start : {-3, -1, 0, 2}) {
    SetCursorCounter(start);
    ForceShowCursor();
    EXPECT_EQ(CursorCounter(), 0) << start;
    // Set again because ForceShowCursor has left the counter at 0, whatever the start was.
    SetCursorCounter(start);
    ForceHideCursor();
    EXPECT_EQ(CursorCounter(), -1) << start;
  }
  SetCursorCounter(before);
}

TEST(HelpViewer, ShowsTheHelpFileAndQuits) {
  TestWindow owner("PatchrunHelpOwner", kShown);
  std::string helpFile = ProgramDirectory() + "help.txt";
  // Asserted first, so that a failure below speaks of the viewer and not of a missing file.
  ASSERT_TRUE(FixtureExists(helpFile));
  EXPECT_NE(ShowHelpFile(owner.window, helpFile.c_str()), 0);
  EXPECT_NE(QuitHelp(owner.window, helpFile.c_str()), 0);
}

TEST(WriteIntSetting, WritesDecimalTextIntoTheProfile) {
  std::string file = Join(MakeScratchDirectory(), "settings.ini");
  EXPECT_NE(WriteIntSetting("Window", "Left", 0, file.c_str()), 0);
  EXPECT_EQ(ReadFixture(file), "[Window]\r\nLeft=0\r\n");
  // INT_MIN has no positive counterpart in an int, so a conversion that negates first and then
  // writes digits would overflow here.
  EXPECT_NE(WriteIntSetting("Window", "Top", INT_MIN, file.c_str()), 0);
  EXPECT_EQ(ReadFixture(file), "[Window]\r\nLeft=0\r\nTop=-2147483648\r\n");
  // An existing key is changed where it stands: Left stays ahead of Top, and its longer value
  // moves the rest of the file along.
  EXPECT_NE(WriteIntSetting("Window", "Left", 2147483647, file.c_str()), 0);
  EXPECT_EQ(ReadFixture(file), "[Window]\r\nLeft=2147483647\r\nTop=-2147483648\r\n");
  EXPECT_NE(WriteIntSetting("Sound", "Volume", -2, file.c_str()), 0);
  EXPECT_EQ(ReadFixture(file),
            "[Window]\r\nLeft=2147483647\r\nTop=-2147483648\r\n[Sound]\r\nVolume=-2\r\n");
}

TEST(WriteIntSetting, FailsWhereTheFileCannotBe) {
  // The folder "missing" is not created, neither here nor by the writer, so the write must return
  // 0 and leave no file.
  std::string file = Join(Join(MakeScratchDirectory(), "missing"), "settings.ini");
  EXPECT_EQ(WriteIntSetting("Window", "Left", 1, file.c_str()), 0);
  EXPECT_FALSE(FixtureExists(file));
}

// Edits on which both profile writers agree byte for byte.
TEST(ProfileWriter, EditsTheProfileAsWindowsDoes) {
  // The texts already have CR LF line ends, no blank lines and no blanks around '='. A writer that
  // puts the whole file into that form and one that edits in place therefore give the same bytes;
  // a new row must keep to this.
  const ProfileEdit cases[] = {
      {"case-blind match keeps the spelling", "[Sec]\r\nKey=1\r\n", "sec", "KEY", "2",
       "[Sec]\r\nKey=2\r\n"},
      {"blanks around the names", "[A]\r\nx=1\r\n", " A ", " x ", "3", "[A]\r\nx=3\r\n"},
      {"leading blanks of the value", "[A]\r\nx=1\r\n", "A", "x", "  pad ", "[A]\r\nx=pad \r\n"},
      {"empty value", "[A]\r\nx=1\r\n", "A", "x", "", "[A]\r\nx=\r\n"},
      {"new key after the section's last", "[A]\r\nx=1\r\n[B]\r\nz=3\r\n", "A", "y", "2",
       "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n"},
      {"after an unterminated last line", "[A]\r\nx=1", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
      {"new section at the end", "[A]\r\nx=1\r\n", "C", "n", "7", "[A]\r\nx=1\r\n[C]\r\nn=7\r\n"},
      {"first of two equal sections", "[A]\r\nx=1\r\n[A]\r\nx=5\r\n", "A", "x", "2",
       "[A]\r\nx=2\r\n[A]\r\nx=5\r\n"},
      {"a line without '=' is a key", "[A]\r\nnoequals\r\nx\r\n", "A", "x", "2",
       "[A]\r\nnoequals\r\nx=2\r\n"},
      {"an empty file", "", "A", "x", "2", "[A]\r\nx=2\r\n"},
      {"null value removes the key", "[A]\r\nx=1\r\ny=2\r\n", "A", "x", nullptr, "[A]\r\ny=2\r\n"},
      {"null key removes the section", "[A]\r\nx=1\r\n[B]\r\nz=3\r\n", "A", nullptr, nullptr,
       "[B]\r\nz=3\r\n"},
  };
  ExpectProfileEdits(cases, sizeof cases / sizeof cases[0]);
}

TEST(ClaimSingleInstance, SameNameTwiceInOneProcess) {
  std::string name = UniqueName("twice");
  TestWindow own("PatchrunOwnInstance", kShown);
  // The mark is a window property named like the instance, with the window's own handle as its
  // value. The claim below finds the window to bring forward by it.
  ASSERT_TRUE(SetPropA(own.window, name.c_str(), own.window));
  EXPECT_EQ(ClaimSingleInstance(name.c_str()), 1);
  // The first claim must still hold its mutex after returning, or this one would win as well.
  // Losing also brings the marked window to the front, even in the same process.
  EXPECT_EQ(ClaimSingleInstance(name.c_str()), 0);
  EXPECT_EQ(GetForegroundWindow(), own.window);
  // Without popups the window is its own last active popup.
  EXPECT_EQ(GetLastActivePopup(own.window), own.window);
}

TEST(DestroyedWindow, CallsOnItFail) {
  HWND gone = nullptr;
  {
    TestWindow made("PatchrunGone", kShown);
    // Only the handle leaves the scope. No other window is made before the calls below, so none of
    // this test's own could take over its value.
    gone = made.window;
  }
  RECT rect;
  char text[8];
  EXPECT_FALSE(IsWindowVisible(gone));
  EXPECT_FALSE(IsIconic(gone));
  EXPECT_FALSE(ShowWindow(gone, SW_RESTORE));
  EXPECT_FALSE(SetForegroundWindow(gone));
  EXPECT_FALSE(SetPropA(gone, "mark", gone));
  EXPECT_EQ(GetPropA(gone, "mark"), nullptr);
  EXPECT_EQ(GetClassNameA(gone, text, sizeof text), 0);
  EXPECT_FALSE(GetClientRect(gone, &rect));
  EXPECT_FALSE(GetWindowRect(gone, &rect));
  EXPECT_FALSE(DestroyWindow(gone));
  HWND found = nullptr;
  EXPECT_EQ(FindVisibleWindowByClass("PatchrunGone", &found), 1);
}

TEST(LastActivePopup, IsTheShownPopupTheWindowOwns) {
  TestWindow owner("PatchrunPopupOwner", kShown);
  WNDCLASSA popupClass = {};
  popupClass.lpfnWndProc = PlainProc;
  popupClass.hInstance = GetModuleHandleA(nullptr);
  popupClass.lpszClassName = "PatchrunOwnedPopup";
  RegisterClassA(&popupClass);
  HWND popup =
      CreateWindowExA(0, "PatchrunOwnedPopup", "popup", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40,
                      80, 60, owner.window, nullptr, popupClass.hInstance, nullptr);
  ASSERT_NE(popup, nullptr);
  // Owned, not a child: a top-level window of its own.
  bool topLevel = false;
  // Walks the top-level windows from the desktop's first child along the stacking order; a real
  // child of the owner would not turn up here.
  for (HWND window = GetWindow(GetDesktopWindow(), GW_CHILD); window;
       window = GetWindow(window, GW_HWNDNEXT))
    topLevel = topLevel || window == popup;
  EXPECT_TRUE(topLevel);
  EXPECT_EQ(GetLastActivePopup(owner.window), popup);
  DestroyWindow(popup);
  EXPECT_EQ(GetLastActivePopup(owner.window), owner.window);
}

struct FirstInstanceCase {
  const char* what;
  int command;  // how the first instance left its window
};

// The second start brings the first one's window to view, wherever it was.
TEST(ClaimSingleInstance, BringsTheMarkedWindowOfTheFirstProcessToView) {
  const FirstInstanceCase cases[] = {{"minimized", SW_MINIMIZE}, {"hidden", SW_HIDE}};
  for (const FirstInstanceCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh name for each round, so the second holder does not meet a mutex or mark of the
    // first.
    std::string name = UniqueName("marked");
    InstanceHolder holder;
    ASSERT_TRUE(
        StartInstanceHolder(name, true, c.command, Join(MakeScratchDirectory(), "ready"), &holder));
    // The mark and the state as another process sees them.
    EXPECT_EQ(GetPropA(holder.window, name.c_str()), holder.window);
    EXPECT_EQ(IsIconic(holder.window) != FALSE, c.command == SW_MINIMIZE);
    // A minimized window still counts as visible and a hidden one does not, so the two cases
    // differ in both checks. Comparing with FALSE turns any non-zero BOOL into true.
    EXPECT_EQ(IsWindowVisible(holder.window) != FALSE, c.command == SW_MINIMIZE);
    // Without a window manager Wine leaves an icon of a minimized window
    // on the display; a hidden one is nowhere.
    if (c.command == SW_HIDE) {
      EXPECT_EQ(AwaitOnDisplay(name, false).mapped, 0);
    }
    EXPECT_EQ(ClaimSingleInstance(name.c_str()), 0);
    EXPECT_FALSE(IsIconic(holder.window));
    EXPECT_TRUE(IsWindowVisible(holder.window));
    EXPECT_EQ(GetForegroundWindow(), holder.window);
    // The display is asked as well as the window calls, since a window could be marked visible
    // without being mapped there.
    DisplayView view = AwaitOnDisplay(name, true);
    EXPECT_EQ(view.mapped, 1);
    EXPECT_EQ(view.foundVisible, 1);
    Release(&holder);
  }
}

TEST(ClaimSingleInstance, UnmarkedFirstInstanceIsLeftAlone) {
  std::string name = UniqueName("unmarked");
  InstanceHolder holder;
  ASSERT_TRUE(
      StartInstanceHolder(name, false, SW_MINIMIZE, Join(MakeScratchDirectory(), "ready"), &holder));
  EXPECT_EQ(GetPropA(holder.window, name.c_str()), nullptr);
  // Noted before the claim, because the claim must leave the foreground unchanged, whichever
  // window has it.
  HWND foreground = GetForegroundWindow();
  EXPECT_EQ(ClaimSingleInstance(name.c_str()), 0);
  EXPECT_TRUE(IsIconic(holder.window));
  EXPECT_EQ(GetForegroundWindow(), foreground);
  Release(&holder);
}

TEST(NamedMutex, TheNameLivesAsLongAsAHandleToIt) {
  std::string name = UniqueName("lifetime");
  HANDLE first = CreateMutexA(nullptr, TRUE, name.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE second = CreateMutexA(nullptr, TRUE, name.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(first);
  // The name outlives the handle that created it, because `second` is still open. It becomes free
  // only when `second` and `third` are both closed, and `again` then counts as new.
  HANDLE third = CreateMutexA(nullptr, TRUE, name.c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(second);
  CloseHandle(third);
  HANDLE again = CreateMutexA(nullptr, TRUE, name.c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(again);
  // Local\ is the namespace of a bare name.
  HANDLE bare = CreateMutexA(nullptr, TRUE, name.c_str());
  HANDLE local = CreateMutexA(nullptr, TRUE, ("Local\\" + name).c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(bare);
  CloseHandle(local);
}

TEST(ClaimSingleInstance, AFailedMutexCountsAsFirst) {
  // A backslash asks for a namespace that does not exist.
  EXPECT_EQ(ClaimSingleInstance("patchrun-no-namespace\\x"), 1);
  // The error of the failed CreateMutexA is still there after the claim returns, so nothing later
  // in the claim may overwrite it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // Nothing was locked by the first attempt, so a repeat is first again, unlike a second claim on
  // a valid name. A failed mutex thus lets the program start.
  EXPECT_EQ(ClaimSingleInstance("patchrun-no-namespace\\x"), 1);
}

}  // namespace
