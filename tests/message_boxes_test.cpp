/*
 * Shows the library's two message boxes for real and checks what a user would see: the text, the
 * buttons and the icon. StartUser comes before the call that shows a box and FinishUser after it,
 * and FinishUser hands back what was seen. The tests that follow a failed call also depend on the
 * thread's last error, so the order of calls around it matters.
 */
#include "patchlib/diag/message_boxes.h"
#include "tests/screen_user.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a user reads: a system text's closing CR LF adds no visible line.
std::string Visible(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

struct MessageBoxTest : testing::Test {
  void SetUp() override {
    if (!ScreenAvailable()) GTEST_SKIP() << "no display to show boxes on";
  }
};

const std::vector<std::string> kOkOnly = {"OK"};

TEST_F(MessageBoxTest, DebugBoxShowsItsTextWithOneOkAndNoIcon) {
  ScreenUser user;
  StartUser(&user, {"Debug", nullptr});
  // 1 is IDOK, the value MessageBox returns for the OK button.
  EXPECT_EQ(ShowDebugBox("Reached step 42 of C:\\work"), 1);
  SeenWindow seen = FinishUser(&user);
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.text, "Reached step 42 of C:\\work");
  EXPECT_EQ(seen.buttons, kOkOnly);
  EXPECT_FALSE(seen.icon);
}

TEST_F(MessageBoxTest, LastErrorBoxShowsSystemTextOfFailedOpen) {
  std::string missing = Join(MakeScratchDirectory(), "missing.txt");
  char* expected = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text, so the address of the pointer is passed
  // and LocalFree must release it.
  ASSERT_GT(FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                           ERROR_FILE_NOT_FOUND, LANG_USER_DEFAULT,
                           reinterpret_cast<LPSTR>(&expected), 0, nullptr),
            0u);
  ScreenUser user;
  StartUser(&user, {"Error", nullptr});
  // The failed open sets the last error that the box reports. The handle is checked only after the
  // box, so that nothing in between can change that error.
  HANDLE file = CreateFileA(missing.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ShowLastErrorBox();
  SeenWindow seen = FinishUser(&user);
  EXPECT_EQ(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(Visible(seen.text), Visible(expected));
  EXPECT_EQ(seen.buttons, kOkOnly);
  EXPECT_TRUE(seen.icon);
  LocalFree(expected);
}

// A code without system text still tells the user that something failed.
TEST_F(MessageBoxTest, LastErrorBoxWithoutSystemTextIsEmpty) {
  ScreenUser user;
  StartUser(&user, {"Error", nullptr});
  SetLastError(12345);
  ShowLastErrorBox();
  SeenWindow seen = FinishUser(&user);
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.text, "");
  EXPECT_EQ(seen.buttons, kOkOnly);
  EXPECT_TRUE(seen.icon);
}

}  // namespace
