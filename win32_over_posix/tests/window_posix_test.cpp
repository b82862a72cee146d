// What the POSIX layer does where Windows leaves the choice to it, or where
// Wine differs from Windows: fixed frame metrics, a profile writer that
// keeps every other line, the lock files of named mutexes, the help
// opener, and no display at all. Built only where the platform is POSIX.
#include "patchlib/window/process_services.h"
#include "patchlib/window/window_creation.h"
#include "tests/posix/posix_support.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Sets an environment variable for one scope.
struct ScopedVariable {
  // A null `value` unsets the variable for the scope. `name` is kept as a pointer, so the caller's
  // string must outlive this object; `value` is used only here, as setenv copies it.
  ScopedVariable(const char* name, const char* value) : name(name) {
    const char* old = getenv(name);
    had = old != nullptr;
    // Copied before the change below, since setenv or unsetenv may invalidate what getenv
    // returned.
    if (had) previous = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // `had` tells a variable that was unset from one that was set but empty, so the first is removed
  // again instead of coming back as "".
  ~ScopedVariable() {
    if (had)
      setenv(name, previous.c_str(), 1);
    else
      unsetenv(name);
  }
  const char* name;
  bool had;
  std::string previous;
};

TEST(FrameMetrics, AreWinesDefaults) {
  // `outer` is the window rectangle expected around a 640 x 480 client area at the origin. For
  // 0x00CA0000 the frame takes 3 pixels on each side and the caption 19 more on top: -3 - 19 =
  // -22, and 480 + 3 = 483. A menu bar adds another 19, giving -41.
  struct Case {
    DWORD style;
    BOOL menu;
    RECT outer;
  } cases[] = {
      {0x00CA0000, FALSE, {-3, -22, 643, 483}}, {0x00CA0000, TRUE, {-3, -41, 643, 483}},
      {0x00CE0000, FALSE, {-4, -23, 644, 484}}, {0x00C00000, FALSE, {-3, -22, 643, 483}},
      {WS_BORDER, FALSE, {-1, -1, 641, 481}},   {WS_POPUP, FALSE, {0, 0, 640, 480}},
      {WS_POPUP, TRUE, {0, -19, 640, 480}},
  };
  for (const Case& c : cases) {
    RECT rect = {0, 0, 640, 480};
    EXPECT_TRUE(AdjustWindowRect(&rect, c.style, c.menu));
    EXPECT_EQ(rect.left, c.outer.left) << std::hex << c.style << " " << c.menu;
    EXPECT_EQ(rect.top, c.outer.top) << std::hex << c.style << " " << c.menu;
    EXPECT_EQ(rect.right, c.outer.right) << std::hex << c.style << " " << c.menu;
    EXPECT_EQ(rect.bottom, c.outer.bottom) << std::hex << c.style << " " << c.menu;
  }
}

// Wine rewrites the whole file in a form of its own (CR LF, no blank
// lines, no blanks around '='); Windows and this layer keep what they do
// not change.
TEST(ProfileWriterKeepsLines, EveryLineItDoesNotChange) {
  // Each row holds a label, the text before, section, key, value and the text expected after. A
  // null key with a null value removes the whole section.
  const ProfileEdit cases[] = {
      {"LF line ends, comment, blank line, spacing", "; comment\n\n[A]\nx = 1\n  y=2  \n[B]\nz=3",
       "A", "y", "9", "; comment\n\n[A]\nx = 1\ny=9\n[B]\nz=3"},
      {"new key after an unterminated last line in LF", "[A]\nx=1\n[B]\nz=3", "B", "w", "9",
       "[A]\nx=1\n[B]\nz=3\nw=9\n"},
      {"new key before the blank line between sections", "[A]\r\nx=1\r\n\r\n[B]\r\nz=3\r\n", "A",
       "n", "7", "[A]\r\nx=1\r\nn=7\r\n\r\n[B]\r\nz=3\r\n"},
      {"header with blanks kept as written", "junk\r\n[ A ]\r\nx=1\r\n", "A", "x", "2",
       "junk\r\n[ A ]\r\nx=2\r\n"},
      {"new section in an LF file", "[A]\nx=1\n", "B", "y", "2", "[A]\nx=1\n[B]\ny=2\n"},
      {"a comment is no key", "[A]\r\n;x=1\r\n", "A", ";x", "2", "[A]\r\n;x=1\r\n;x=2\r\n"},
      {"removed section leaves the rest", "; top\n[A]\nx=1\n\n[B]\nz=3\n", "A", nullptr, nullptr,
       "; top\n[B]\nz=3\n"},
      {"byte-order mark", "\xEF\xBB\xBF[A]\nx=1\n", "A", "x", "5", "\xEF\xBB\xBF[A]\nx=5\n"},
  };
  ExpectProfileEdits(cases, sizeof cases / sizeof cases[0]);
}

// A refused write must leave the file byte for byte as it was, not only report failure.
TEST(ProfileWriterKeepsLines, RefusesAReadOnlyFile) {
  std::string file = Join(MakeScratchDirectory(), "locked.ini");
  WriteFixture(file, "[A]\r\nx=1\r\n");
  MakeReadOnly(file, true);
  EXPECT_FALSE(WritePrivateProfileStringA("A", "x", "2", file.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadFixture(file), "[A]\r\nx=1\r\n");
  MakeReadOnly(file, false);
}

// Members initialize in declaration order, so `runtime` must come before `variable`, which points
// the layer at it. TearDown closes the handles before the members are destroyed, so
// XDG_RUNTIME_DIR still names the scratch folder at that time.
struct LockFolderTest : testing::Test {
  std::string runtime = PosixPath(MakeScratchDirectory());
  ScopedVariable variable{"XDG_RUNTIME_DIR", runtime.c_str()};
  std::string folder = runtime + "/patchrun-mutexes";
  std::vector<HANDLE> handles;
  void TearDown() override {
    for (HANDLE handle : handles)
      CloseHandle(handle);
  }
  // The last error of a new handle to `name`.
  DWORD Open(const std::string& name) {
    HANDLE handle = CreateMutexA(nullptr, TRUE, name.c_str());
    // Read at once, before another call can change it. Opening an existing mutex also yields a
    // valid handle, so only this value tells the two cases apart.
    DWORD error = GetLastError();
    // The handle stays open until TearDown; that is why a second Open of the same name in a test
    // finds it existing.
    if (handle) handles.push_back(handle);
    return error;
  }
  // Names that start with '.' are left out, and a folder that cannot be opened gives an empty
  // list.
  std::vector<std::string> Entries(const std::string& where) {
    std::vector<std::string> names;
    DIR* listing = opendir(where.c_str());
    while (listing && (errno = 0, true)) {
      dirent* entry = readdir(listing);
      if (!entry) break;
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    if (listing) closedir(listing);
    return names;
  }
};

TEST_F(LockFolderTest, NamesThatLookLikePathsStayInTheFolder) {
  for (const char* name : {"../escape", "a/b", ".", "..", "/etc/passwd", "x%2Fy"}) {
    EXPECT_EQ(Open(name), static_cast<DWORD>(ERROR_SUCCESS)) << name;
    EXPECT_EQ(Open(name), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << name;
  }
  // "a/b" and "a%2Fb" are two names.
  EXPECT_EQ(Open("a%2Fb"), static_cast<DWORD>(ERROR_SUCCESS));
  // A name such as "../escape" taken as a path would leave a second entry here, beside the lock
  // folder.
  EXPECT_EQ(Entries(runtime), std::vector<std::string>{"patchrun-mutexes"});
  for (const std::string& entry : Entries(folder))
    EXPECT_TRUE(entry == "gate" || entry.compare(0, 2, "m-") == 0) << entry;
  struct stat info;
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Uses no fixture, because LockFolderTest would set the variable that has to be absent here.
TEST(LockFolder, WithoutARuntimeFolderIsTheUsersOwnUnderTmp) {
  ScopedVariable variable("XDG_RUNTIME_DIR", nullptr);
  HANDLE first = CreateMutexA(nullptr, TRUE, "patchrun-test-fallback");
  ASSERT_NE(first, nullptr);
  HANDLE second = CreateMutexA(nullptr, TRUE, "patchrun-test-fallback");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(first);
  CloseHandle(second);
  std::string folder = "/tmp/patchrun-mutexes-" + std::to_string(getuid());
  struct stat info;
  // Both handles are closed by now, so this also shows that the lock file outlives them. lstat
  // does not follow a link, so the checks below are about the folder itself.
  ASSERT_EQ(lstat((folder + "/m-patchrun-test-fallback").c_str(), &info), 0);
  ASSERT_EQ(lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_uid, getuid());
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(LockFolderTest, GlobalIsANamespaceOfItsOwn) {
  EXPECT_EQ(Open("shared"), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(Open("Global\\shared"), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(Open("Global\\shared"), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // "Local\" names the same mutex as the bare "shared" opened first.
  EXPECT_EQ(Open("Local\\shared"), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

TEST_F(LockFolderTest, RefusesAFolderOthersMayEnter) {
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  // mkdir's mode is cut by the umask: under 077 the folder would end up 0700 and the test would
  // lose its point. chmod sets the exact bits.
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(CreateMutexA(nullptr, TRUE, "open-folder"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The guard then takes the process for the first instance.
  EXPECT_EQ(ClaimSingleInstance("open-folder"), 1);
}

TEST_F(LockFolderTest, RefusesALinkInPlaceOfTheFolder) {
  std::string elsewhere = runtime + "/elsewhere";
  // The target has the mode the layer asks for, 0700, so the link itself is the only ground for
  // refusal.
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), folder.c_str()), 0);
  EXPECT_EQ(CreateMutexA(nullptr, TRUE, "linked"), nullptr);
  EXPECT_TRUE(Entries(elsewhere).empty());
}

TEST_F(LockFolderTest, RefusesANameTooLongForAFileName) {
  // The limit is on the stored name, not the given one: 100 slashes are refused while 248 plain
  // letters pass. With the "m-" prefix those letters make 250 bytes, within the usual 255 for a
  // file name.
  EXPECT_EQ(Open(std::string(100, '/')), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_EQ(Open(std::string(248, 'n')), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(HelpOpener, NeedsTheFileAndAnOpener) {
  std::string helpFile = ProgramDirectory() + "help.txt";
  EXPECT_FALSE(
      WinHelpA(nullptr, (ProgramDirectory() + "no-such-help.txt").c_str(), HELP_FORCEFILE, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(WinHelpA(nullptr, ProgramDirectory().c_str(), HELP_FORCEFILE, 0));
  {
    std::string empty = PosixPath(MakeScratchDirectory());
    // With PATH naming only an empty folder, no opener can be found, although the help file is
    // given as before. The old PATH returns at the end of this block.
    ScopedVariable path("PATH", empty.c_str());
    EXPECT_FALSE(WinHelpA(nullptr, helpFile.c_str(), HELP_FORCEFILE, 0));
  }
  EXPECT_TRUE(WinHelpA(nullptr, helpFile.c_str(), HELP_QUIT, 0));
}

// Keys pressed in an own window come as WM_KEYDOWN with their virtual-key
// code; keys without one here are passed over.
TEST(KeyMessages, PressedKeysComeAsKeyDown) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  WindowSpec description = MakeWindowSpecEx("PatchrunKeys", "Keys", 0, DefWindowProcA,
                                            GetModuleHandleA(nullptr), 0, 100, 100);
  HWND window = CreateSpecWindowEx(description);
  ASSERT_NE(window, nullptr);
  // xdotool takes an X window id, so this relies on the handle's value being that id.
  std::string id = std::to_string(reinterpret_cast<uintptr_t>(window));
  std::string script = "xdotool key --window " + id + " F1 Escape a 7 Return";
  ASSERT_EQ(system(script.c_str()), 0);
  std::vector<WPARAM> keys;
  MSG message;
  // Four keys end the loop, though five are sent: were F1 reported, it would take the first place
  // and the comparison would fail. GetMessageA blocks while fewer than four arrive; 0 (WM_QUIT)
  // and -1 (error) also end the loop.
  while (keys.size() < 4 && GetMessageA(&message, nullptr, 0, 0) > 0)
    if (message.message == WM_KEYDOWN && message.hwnd == window) keys.push_back(message.wParam);
  // Virtual-key codes of letters are the capitals, so the typed "a" is expected as 'A'.
  EXPECT_EQ(keys, (std::vector<WPARAM>{VK_ESCAPE, 'A', '7', VK_RETURN}));
  DestroyWindow(window);
}

// Run in a process of its own without DISPLAY (see below); skipped else.
TEST(NoDisplayChild, CallsThatNeedADisplayFail) {
  if (!getenv("PATCHRUN_NO_DISPLAY_CHILD")) GTEST_SKIP() << "runs in its own process";
  WindowSpec description = MakeWindowSpecEx("PatchrunNoDisplay", "None", 0, DefWindowProcA,
                                     GetModuleHandleA(nullptr), 0, 100, 100);
  EXPECT_EQ(CreateSpecWindowEx(description), nullptr);
  // Starts at -1 so that the zeros below must have been written by the call.
  int size[2] = {-1, -1};
  GetScreenSize(size);
  EXPECT_EQ(size[0], 0);
  EXPECT_EQ(size[1], 0);
  HWND found = nullptr;
  EXPECT_EQ(FindVisibleWindowByClass("PatchrunNoDisplay", &found), 1);
  // Any handle: nothing to act on, nothing to read.
  HWND window = reinterpret_cast<HWND>(0x400001);
  RECT rect;
  char text[8];
  MSG message;
  EXPECT_EQ(GetDesktopWindow(), nullptr);
  EXPECT_EQ(GetWindow(window, GW_HWNDNEXT), nullptr);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_FALSE(IsIconic(window));
  EXPECT_FALSE(ShowWindow(window, SW_RESTORE));
  EXPECT_FALSE(SetForegroundWindow(window));
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  EXPECT_EQ(GetLastActivePopup(window), window);
  EXPECT_FALSE(SetPropA(window, "mark", window));
  EXPECT_EQ(GetPropA(window, "mark"), nullptr);
  EXPECT_EQ(GetClassNameA(window, text, sizeof text), 0);
  EXPECT_EQ(GetWindowTextA(window, text, sizeof text), 0);
  EXPECT_FALSE(GetClientRect(window, &rect));
  EXPECT_FALSE(GetWindowRect(window, &rect));
  EXPECT_EQ(GetWindowLongA(window, GWL_STYLE), 0);
  EXPECT_FALSE(DestroyWindow(window));
  // -1 is the error result; 0 would read as WM_QUIT.
  EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), -1);
  // What needs no display still works.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  // The process id keeps test runs at the same time from claiming each other's name.
  std::string name = "patchrun-no-display-" + std::to_string(getpid());
  EXPECT_EQ(ClaimSingleInstance(name.c_str()), 1);
  EXPECT_EQ(ClaimSingleInstance(name.c_str()), 0);
}

// The filter matches NoDisplayChild but not this test, so the child does not start another child.
// The added variable is what lets the child's test run instead of being skipped.
TEST(NoDisplay, CallsThatNeedADisplayFail) {
  EXPECT_TRUE(RunTestsInOwnProcess("NoDisplayChild.*",
                                   EnvironmentWithout({"DISPLAY="}, {"PATCHRUN_NO_DISPLAY_CHILD=1"})));
}

}  // namespace
