// The working directory the layer keeps as text, when something changes it
// behind the layer's back. Built only where the platform is POSIX.
#include "tests/support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace {

std::string CurrentDirectory() {
  char here[MAX_PATH];
  DWORD length = GetCurrentDirectoryA(sizeof here, here);
  EXPECT_GT(length, 0u);
  return length > 0 && length < sizeof here ? std::string(here, length) : "";
}

struct PathNamesPosixTest : testing::Test {
  std::string dir = MakeScratchDirectory();
  std::string before = CurrentDirectory();
  void TearDown() override { SetCurrentDirectoryA(before.c_str()); }
};

// A working directory changed with chdir is the one names are read against,
// not the text the layer last set.
TEST_F(PathNamesPosixTest, WorkingDirectoryChangedBehindTheLayer) {
  std::string sub = Join(dir, "sub");
  ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
  WriteFixture(Join(dir, "a.c"), "top a.c");
  ASSERT_TRUE(SetCurrentDirectoryA(sub.c_str()));
  std::string full = CurrentDirectory();
  ASSERT_EQ(full.substr(full.size() - 4), "/sub");
  ASSERT_EQ(chdir(".."), 0);
  EXPECT_EQ(CurrentDirectory(), full.substr(0, full.size() - 4));
  EXPECT_EQ(ReadFixture("sub\\..\\a.c"), "top a.c");
  char path[MAX_PATH];
  ASSERT_GT(GetFullPathNameA("sub", sizeof path, path, nullptr), 0u);
  EXPECT_EQ(path, full);
}

}  // namespace
