#include "patchlib/files/file_dialogs.h"
#include "patchlib/platform/host_paths.h"
#include "tests/screen_user.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

const char kUntouched = '\xAB';

struct LayoutCase {
  size_t pointerSize;
  size_t flagsOffset;
  size_t version400Size;
  size_t wholeSize;
};

// The dialog structure as Windows lays it out, for 32- and 64-bit pointers.
TEST(FileDialogLayoutTest, SizesMatchTheSystemLayout) {
  const LayoutCase cases[] = {{4, 52, 76, 88}, {8, 96, 136, 152}};
  for (const LayoutCase& c : cases) {
    if (c.pointerSize != sizeof(void*)) continue;
    EXPECT_EQ(OPENFILENAME_SIZE_VERSION_400A, c.version400Size);
    EXPECT_EQ(offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(void*), c.version400Size);
    EXPECT_EQ(sizeof(OPENFILENAMEA), c.wholeSize);
    EXPECT_EQ(offsetof(OPENFILENAMEA, Flags), c.flagsOffset);
  }
}

struct FileDialogTest : testing::Test {
  char here[MAX_PATH] = "";
  void SetUp() override {
    if (!ScreenAvailable()) GTEST_SKIP() << "no display to show dialogs on";
    GetCurrentDirectoryA(sizeof here, here);
  }
  // The platform's dialog moves the working directory.
  void TearDown() override {
    if (*here) SetCurrentDirectoryA(here);
  }
};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct ChooseCase {
  const char* title;
  int (*choose)(HWND owner, char* path);
};

TEST_F(FileDialogTest, CancelGivesZeroAndLeavesTheBuffer) {
  const ChooseCase cases[] = {{"Open File", ChooseFileToOpen}, {"Save File", ChooseFileToSave}};
  for (const ChooseCase& c : cases) {
    SCOPED_TRACE(c.title);
    char path[MAX_PATH];
    memset(path, kUntouched, sizeof path);
    ScreenUser user;
    StartUser(&user, {c.title, nullptr});
    EXPECT_EQ(c.choose(nullptr, path), 0);
    SeenWindow seen = FinishUser(&user);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.filters, std::vector<std::string>{"All Files(*.*)"});
    EXPECT_EQ(seen.selectedFilter, 0);
    EXPECT_EQ(seen.fileName, "");
    EXPECT_EQ(std::string(path, sizeof path), std::string(sizeof path, kUntouched));
  }
}

TEST_F(FileDialogTest, OpenCompletesTypedNameWithBmp) {
  std::string dir = MakeScratchDirectory();
  WriteFixture(Join(dir, "shot"), "plain");
  WriteFixture(Join(dir, "shot.bmp"), "bitmap");
  char path[MAX_PATH] = "old";
  FileDialogRequest request = {nullptr, "Pick a picture", path, "start.txt",
                               "Everything\0*.*\0Pictures\0*.bmp;*.png\0"};
  ScreenUser user;
  std::string typed = Join(dir, "shot");
  StartUser(&user, {"Pick a picture", typed.c_str()});
  EXPECT_EQ(ShowOpenDialog(request), 1);
  SeenWindow seen = FinishUser(&user);
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.fileName, "start.txt");
  EXPECT_EQ(seen.filters, (std::vector<std::string>{"Everything", "Pictures"}));
  EXPECT_EQ(seen.selectedFilter, 0);
  EXPECT_TRUE(EndsWith(path, "shot.bmp")) << path;
  EXPECT_TRUE(IsHostFullPath(path)) << path;
  EXPECT_EQ(ReadFixture(path), "bitmap");
}

TEST_F(FileDialogTest, SaveTakesTypedNameAsItIs) {
  std::string dir = MakeScratchDirectory();
  char path[MAX_PATH] = "old";
  ScreenUser user;
  std::string typed = Join(dir, "picture");
  StartUser(&user, {"Save File", typed.c_str()});
  EXPECT_EQ(ChooseFileToSave(nullptr, path), 1);
  FinishUser(&user);
  EXPECT_TRUE(EndsWith(path, "picture")) << path;
  EXPECT_TRUE(IsHostFullPath(path)) << path;
  WriteFixture(path, "saved");
  EXPECT_EQ(ReadFixture(Join(dir, "picture")), "saved");
}

// The dialog's buffer holds 259 bytes and a NUL: a longer name starts it
// empty rather than cut to another name.
TEST_F(FileDialogTest, InitialNameThatDoesNotFitStartsEmpty) {
  const size_t lengths[] = {259, 260, 400};
  for (size_t length : lengths) {
    SCOPED_TRACE(length);
    std::string name(length, 'n');
    char path[MAX_PATH];
    memset(path, kUntouched, sizeof path);
    FileDialogRequest request = {nullptr, "Save File", path, name.c_str(), "All\0*.*\0"};
    ScreenUser user;
    StartUser(&user, {"Save File", nullptr});
    EXPECT_EQ(ShowSaveDialog(request), 0);
    SeenWindow seen = FinishUser(&user);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.fileName, length < MAX_PATH ? name : "");
    EXPECT_EQ(std::string(path, sizeof path), std::string(sizeof path, kUntouched));
  }
}

}  // namespace
