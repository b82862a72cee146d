// Boxes and dialogs as only POSIX shows them: a refused name on the
// desktop; at a terminal (a new pseudo-terminal plays it, and the test
// types at it as a user would); with no one to ask (no controlling
// terminal, standard input closed).
#include "patchlib/diag/message_boxes.h"
#include "patchlib/files/file_dialogs.h"
#include "patchlib/platform/platform.h"
#include "tests/posix/posix_support.h"
#include "tests/screen_user.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A forked child running one call; it reports through a pipe. `screen` is
// the pty's master (at a terminal) or the read end of its standard error.
struct Child {
  pid_t pid = -1;
  int report = -1;
  int screen = -1;
  std::string shown;   // what appeared on the screen so far, CRs dropped
  size_t matched = 0;  // how far the awaited texts were found
};

void RunBody(int report, const std::function<std::string()>& body) {
  std::string text = body();
  ssize_t ignored = write(report, text.data(), text.size());
  (void)ignored;
  _exit(0);
}

void StartAtTerminal(const std::function<std::string()>& body, Child* child) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  child->pid = forkpty(&child->screen, nullptr, nullptr, nullptr);
  ASSERT_GE(child->pid, 0);
  if (child->pid == 0) {
    close(ends[0]);
    unsetenv("DISPLAY");
    RunBody(ends[1], body);
  }
  close(ends[1]);
  child->report = ends[0];
}

void StartWithoutTerminal(const char* display, const std::function<std::string()>& body,
                          Child* child) {
  int report[2], errors[2];
  ASSERT_EQ(pipe(report), 0);
  ASSERT_EQ(pipe(errors), 0);
  child->pid = fork();
  ASSERT_GE(child->pid, 0);
  if (child->pid == 0) {
    setsid();
    close(STDIN_FILENO);
    dup2(errors[1], STDERR_FILENO);
    close(report[0]);
    close(errors[0]);
    if (display) setenv("DISPLAY", display, 1);
    else unsetenv("DISPLAY");
    RunBody(report[1], body);
  }
  close(report[1]);
  close(errors[1]);
  child->report = report[0];
  child->screen = errors[0];
}

// Reads the screen until `awaited` appears after what was awaited before.
bool Await(Child* child, const std::string& awaited) {
  for (;;) {
    size_t at = child->shown.find(awaited, child->matched);
    if (at != std::string::npos) {
      child->matched = at + awaited.size();
      return true;
    }
    pollfd ready = {child->screen, POLLIN, 0};
    if (poll(&ready, 1, 10000) <= 0) return false;
    char chunk[512];
    ssize_t n = read(child->screen, chunk, sizeof chunk);
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i)
      if (chunk[i] != '\r') child->shown.push_back(chunk[i]);
  }
}

void Type(Child* child, const std::string& line) {
  std::string keys = line + "\n";
  ASSERT_EQ(write(child->screen, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

// Ctrl-D at the start of a line: the end of input.
void EndInput(Child* child) { ASSERT_EQ(write(child->screen, "\x04", 1), 1); }

bool Reported(Child* child, int waitMs) {
  pollfd ready = {child->report, POLLIN, 0};
  return poll(&ready, 1, waitMs) > 0;
}

// The child's report once it has ended; everything it still writes to the
// screen is read too.
std::string Finish(Child* child) {
  std::string report;
  char chunk[512];
  ssize_t n;
  while ((n = read(child->report, chunk, sizeof chunk)) > 0) report.append(chunk, n);
  int status = 0;
  waitpid(child->pid, &status, 0);
  pollfd ready = {child->screen, POLLIN, 0};
  while (poll(&ready, 1, 0) > 0 && (n = read(child->screen, chunk, sizeof chunk)) > 0)
    for (ssize_t i = 0; i < n; ++i)
      if (chunk[i] != '\r') child->shown.push_back(chunk[i]);
  close(child->report);
  close(child->screen);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return report;
}

std::string Here() {
  char here[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof here, here);
  return here;
}

const char kUntouched = '\xAB';

// The result, the path on success, and whether a failure left the buffer.
std::string Outcome(int result, const char* path) {
  if (result) return "1 " + std::string(path) + " in " + Here();
  return std::string(MAX_PATH, kUntouched) == std::string(path, MAX_PATH) ? "0 untouched"
                                                                          : "0 changed";
}

std::string ChooseInto(int (*choose)(HWND, char*)) {
  char path[MAX_PATH];
  memset(path, kUntouched, sizeof path);
  int result = choose(nullptr, path);
  return Outcome(result, path);
}

const char kOpenPrompt[] = "Open File\nFiles of type: All Files(*.*)  *.*\nFile name (empty cancels): ";

struct DialogsAtTerminalTest : testing::Test {
  std::string before = Here();
  std::string dir = MakeScratchDirectory();
  void SetUp() override { ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str())); }
  void TearDown() override { SetCurrentDirectoryA(before.c_str()); }
};

struct InputEnd {
  const char* what;
  bool endOfInput;  // Ctrl-D, else an empty line
};

const InputEnd kInputEnds[] = {{"empty line", false}, {"end of input", true}};

// Whatever ends the input, the next output starts a line of its own.
TEST_F(DialogsAtTerminalTest, BoxShowsCaptionAndTextAndWaitsForEnter) {
  for (const InputEnd& c : kInputEnds) {
    SCOPED_TRACE(c.what);
    Child child;
    StartAtTerminal([] {
      return std::to_string(MessageBoxA(nullptr, "Line one\r\nLine two\r\n", "Notice", MB_ICONWARNING));
    }, &child);
    ASSERT_TRUE(Await(&child, "Notice\nLine one\nLine two\nPress Enter for OK. "));
    EXPECT_FALSE(Reported(&child, 300));
    if (c.endOfInput) EndInput(&child);
    else Type(&child, "");
    EXPECT_EQ(Finish(&child), "1");
    EXPECT_EQ(child.shown.substr(child.matched), "\n");
  }
}

// A relative answer, in Windows form too, is taken from the working
// directory, which then follows the chosen file's folder.
TEST_F(DialogsAtTerminalTest, OpenAnswerBecomesFullPathWithDefaultExtension) {
  std::string here = Here();
  ASSERT_TRUE(CreateDirectoryA("sub", nullptr));
  WriteFixture(Join(dir, "sub\\shot.bmp"), "bitmap");
  Child child;
  StartAtTerminal([] { return ChooseInto(ChooseFileToOpen); }, &child);
  ASSERT_TRUE(Await(&child, kOpenPrompt));
  Type(&child, "sub\\shot");
  EXPECT_EQ(Finish(&child), "1 " + here + "/sub/shot.bmp in " + here + "/sub");
}

TEST_F(DialogsAtTerminalTest, EmptyAnswerOrEndOfInputCancels) {
  for (const InputEnd& c : kInputEnds) {
    SCOPED_TRACE(c.what);
    Child child;
    StartAtTerminal([] {
      char path[MAX_PATH];
      memset(path, kUntouched, sizeof path);
      FileDialogRequest request = {nullptr, "Save File", path, "draft.txt", "Text\0*.txt;*.log\0"};
      return Outcome(ShowSaveDialog(request), path);
    }, &child);
    ASSERT_TRUE(Await(&child, "Save File\nFiles of type: Text  *.txt;*.log\n"
                              "Suggested name: draft.txt\nFile name (empty cancels): "));
    if (c.endOfInput) EndInput(&child);
    else Type(&child, "");
    EXPECT_EQ(Finish(&child), "0 untouched");
    EXPECT_EQ(child.shown.substr(child.matched), "\n");
  }
}

// The pair that nFilterIndex selects is offered first, the rest in order.
TEST_F(DialogsAtTerminalTest, SelectedFilterComesFirst) {
  Child child;
  StartAtTerminal([] {
    char file[MAX_PATH] = "";
    OPENFILENAMEA dialog;
    memset(&dialog, 0, sizeof dialog);
    dialog.lStructSize = sizeof dialog;
    dialog.lpstrFilter = "A\0*.a\0B\0*.b;*.bb\0C\0*.c\0";
    dialog.nFilterIndex = 2;
    dialog.lpstrFile = file;
    dialog.nMaxFile = sizeof file;
    dialog.lpstrTitle = "Pick";
    return std::to_string(GetSaveFileNameA(&dialog));
  }, &child);
  ASSERT_TRUE(Await(&child, "Pick\nFiles of type: B  *.b;*.bb\nFiles of type: A  *.a\n"
                            "Files of type: C  *.c\nFile name (empty cancels): "));
  Type(&child, "");
  EXPECT_EQ(Finish(&child), "0");
}

struct RefusalCase {
  int (*choose)(HWND, char*);
  const char* first;
  const char* refusal;
  const char* second;
  const char* chosen;
};

TEST_F(DialogsAtTerminalTest, NameThatMustExistIsAskedAgain) {
  std::string here = Here();
  WriteFixture(Join(dir, "shot.bmp"), "bitmap");
  const RefusalCase cases[] = {
      {ChooseFileToOpen, "missing", "/missing.bmp\nFile does not exist.", "shot", "/shot.bmp"},
      {ChooseFileToSave, "nodir/x", "/nodir/x\nPath does not exist.", "x", "/x"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.first);
    Child child;
    int (*choose)(HWND, char*) = c.choose;
    StartAtTerminal([choose] { return ChooseInto(choose); }, &child);
    ASSERT_TRUE(Await(&child, "File name (empty cancels): "));
    Type(&child, c.first);
    // Told, and asked again at once: the next line typed is the answer.
    ASSERT_TRUE(Await(&child, here + c.refusal + "\n"));
    ASSERT_TRUE(Await(&child, "Suggested name: " + std::string(c.first) +
                                  "\nFile name (empty cancels): "));
    Type(&child, c.second);
    EXPECT_EQ(Finish(&child), "1 " + here + c.chosen + " in " + here);
    EXPECT_EQ(child.shown.find("Press Enter"), std::string::npos);
  }
}

// The caller's buffer takes 259 bytes and a NUL; a longer path fails.
TEST_F(DialogsAtTerminalTest, AnswerThatDoesNotFitFails) {
  std::string here = Here();
  size_t fits = MAX_PATH - 1 - here.size() - 1;
  const size_t lengths[] = {fits, fits + 1};
  for (size_t length : lengths) {
    SCOPED_TRACE(length);
    Child child;
    StartAtTerminal([] { return ChooseInto(ChooseFileToSave); }, &child);
    ASSERT_TRUE(Await(&child, "File name (empty cancels): "));
    std::string name(length, 'a');
    Type(&child, name);
    EXPECT_EQ(Finish(&child), length == fits ? "1 " + here + "/" + name + " in " + here
                                             : "0 untouched");
  }
}

// The desktop chooser takes a name that does not exist; the layer tells the
// user so in a box of the dialog's title and shows the dialog again.
TEST(DesktopTest, MissingFileIsToldAndAskedAgain) {
  if (!ScreenAvailable()) GTEST_SKIP() << "no display to show dialogs on";
  std::string missing = Join(MakeScratchDirectory(), "missing");
  SeenWindow notice, again;
  std::thread user([&] {
    SeenWindow chooser;
    ActAsUser({"Open File", missing.c_str()}, &chooser);
    ActAsUser({"Open File", nullptr}, &notice);
    ActAsUser({"Open File", nullptr}, &again);
  });
  char path[MAX_PATH];
  memset(path, kUntouched, sizeof path);
  char before[MAX_PATH];
  memcpy(before, path, sizeof path);
  EXPECT_EQ(ChooseFileToOpen(nullptr, path), 0);
  user.join();
  EXPECT_EQ(notice.buttons, std::vector<std::string>{"OK"});
  EXPECT_TRUE(notice.icon);
  std::string posixMissing = missing;
  for (char& c : posixMissing)
    if (c == '\\') c = '/';
  EXPECT_EQ(notice.text, posixMissing + ".bmp\nFile does not exist.");
  EXPECT_TRUE(again.found);
  EXPECT_EQ(again.fileName, "missing");
  EXPECT_EQ(memcmp(path, before, sizeof path), 0);
}

// Without an initial name the chooser opens the working directory, where
// a bare name typed is found. (Windows, and Wine, open the folder the
// program's dialog last showed.)
TEST(DesktopTest, OpenWithoutInitialNameStartsInTheWorkingDirectory) {
  if (!ScreenAvailable()) GTEST_SKIP() << "no display to show dialogs on";
  std::string before = Here();
  std::string dir = MakeScratchDirectory();
  WriteFixture(Join(dir, "here.bmp"), "bitmap");
  ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str()));
  std::string folder = Here();
  char path[MAX_PATH] = "old";
  ScreenUser user;
  StartUser(&user, {"Open File", "here.bmp"});
  EXPECT_EQ(ChooseFileToOpen(nullptr, path), 1);
  SeenWindow seen = FinishUser(&user);
  SetCurrentDirectoryA(before.c_str());
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.folder, folder);
  EXPECT_EQ(seen.fileName, "");
  EXPECT_EQ(std::string(path), folder + "/here.bmp");
}

// The desktop shows UTF-8: a Shift_JIS text is converted for it.
TEST(DesktopTest, ShiftJisTextIsShownAsItsCharacters) {
  if (!ScreenAvailable()) GTEST_SKIP() << "no display to show boxes on";
  CodePage shiftJis(932);
  ScreenUser user;
  StartUser(&user, {"Debug", nullptr});
  EXPECT_EQ(ShowDebugBox("\x93\xfa\x96\x7b \xff"), 1);
  SeenWindow seen = FinishUser(&user);
  EXPECT_EQ(seen.text, "\xe6\x97\xa5\xe6\x9c\xac ?");
}

// Run in a process of its own under a Shift_JIS locale (see below);
// skipped else. zenity must show Japanese whatever the locale it would
// inherit: the display holds the title as UTF-8.
TEST(ShiftJisLocaleChild, BoxAndDialogShowJapanese) {
  if (!getenv("PATCHRUN_SJIS_CHILD")) GTEST_SKIP() << "runs in its own process";
  ASSERT_EQ(_getmbcp(), 932);
  const char kCaption[] = "\x93\xfa\x96\x7b\x8c\xea";  // 日本語
  const char kText[] = "\x83\x65\x83\x58\x83\x67";     // テスト
  const std::string caption = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";
  ScreenUser box;
  StartUser(&box, {caption, nullptr});
  EXPECT_EQ(MessageBoxA(nullptr, kText, kCaption, MB_OK), IDOK);
  SeenWindow seen = FinishUser(&box);
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.title, caption);
  EXPECT_EQ(seen.text, "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88");
  const char kTitle[] = "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8a\x4a\x82\xad";  // ファイルを開く
  const std::string title =
      "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe9\x96\x8b\xe3\x81\x8f";
  char path[MAX_PATH] = "old";
  FileDialogRequest request = {nullptr, kTitle, path, nullptr, "All Files(*.*)\0*.*\0"};
  ScreenUser chooser;
  StartUser(&chooser, {title, nullptr});
  EXPECT_EQ(ShowOpenDialog(request), 0);
  seen = FinishUser(&chooser);
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.title, title);
  EXPECT_STREQ(path, "old");
}

// A user of the native build under a Japanese Shift_JIS locale.
TEST(DesktopTest, ShiftJisLocaleShowsJapanese) {
  if (!ScreenAvailable()) GTEST_SKIP() << "no display to show boxes on";
  locale_t shiftJis = newlocale(LC_ALL_MASK, "ja_JP.sjis", nullptr);
  ASSERT_NE(shiftJis, nullptr) << "no ja_JP.sjis locale: scripts/deps.sh makes it";
  freelocale(shiftJis);
  EXPECT_TRUE(RunTestsInOwnProcess(
      "ShiftJisLocaleChild.*",
      EnvironmentWithout({"LC_", "LANG="}, {"PATCHRUN_SJIS_CHILD=1", "LC_ALL=ja_JP.sjis"})));
}

struct NoOneCase {
  const char* what;
  const char* display;
};

// No terminal, and no display or one that cannot be reached: the box goes
// to standard error and the dialog cancels.
TEST(NoOneToAskTest, BoxGoesToStandardErrorAndDialogCancels) {
  const NoOneCase cases[] = {{"no display", nullptr}, {"display unreachable", ":987"}};
  for (const NoOneCase& c : cases) {
    SCOPED_TRACE(c.what);
    Child child;
    StartWithoutTerminal(c.display, [] {
      std::string box = std::to_string(MessageBoxA(nullptr, "Disk full.\r\n", "Error", MB_ICONINFORMATION));
      return box + " " + ChooseInto(ChooseFileToOpen);
    }, &child);
    EXPECT_EQ(Finish(&child), "1 0 untouched");
    EXPECT_EQ(child.shown, "Error: Disk full.\n");
  }
}

TEST(NoOneToAskTest, BoxWithMoreThanOkIsRefused) {
  Child child;
  StartWithoutTerminal(nullptr, [] {
    int result = MessageBoxA(nullptr, "Go on?", "Question", MB_ICONQUESTION | MB_OKCANCEL);
    return std::to_string(result) + " " + std::to_string(GetLastError());
  }, &child);
  EXPECT_EQ(Finish(&child), "0 50");
  EXPECT_EQ(child.shown, "");
}

}  // namespace
