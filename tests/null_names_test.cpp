// Every call that takes a name answers a null one with an error, as Windows
// does, on both targets (the codes found by probing under Wine).
#include "tests/support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct NullNameCase {
  const char* call;
  std::function<bool()> fails;  // the call with a null name; true when it reports failure
  DWORD error;                  // 0: the code is the call's own affair
};

bool Fails(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return true;
  CloseHandle(handle);
  return false;
}

TEST(NullNameTest, EveryCallThatTakesANameRefusesNull) {
  std::string dir = MakeScratchDirectory();
  std::string file = Join(dir, "f");
  std::string other = Join(dir, "g");
  const char* kNull = nullptr;
  WIN32_FIND_DATAA found;
  const NullNameCase cases[] = {
      {"CreateFileA", [&] { return Fails(CreateFileA(kNull, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)); },
       ERROR_PATH_NOT_FOUND},
      {"CreateFileA creating", [&] { return Fails(CreateFileA(kNull, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)); },
       ERROR_PATH_NOT_FOUND},
      {"DeleteFileA", [&] { return !DeleteFileA(kNull); }, ERROR_PATH_NOT_FOUND},
      {"MoveFileExA from", [&] { return !MoveFileExA(kNull, other.c_str(), 0); }, ERROR_PATH_NOT_FOUND},
      {"CopyFileA from", [&] { return !CopyFileA(kNull, other.c_str(), FALSE); }, ERROR_PATH_NOT_FOUND},
      {"CopyFileA to", [&] { return !CopyFileA(file.c_str(), kNull, FALSE); }, ERROR_PATH_NOT_FOUND},
      {"GetFileAttributesA", [&] { return GetFileAttributesA(kNull) == INVALID_FILE_ATTRIBUTES; },
       ERROR_PATH_NOT_FOUND},
      {"SetFileAttributesA", [&] { return !SetFileAttributesA(kNull, FILE_ATTRIBUTE_NORMAL); },
       ERROR_PATH_NOT_FOUND},
      {"SetCurrentDirectoryA", [&] { return !SetCurrentDirectoryA(kNull); }, ERROR_INVALID_NAME},
      {"CreateDirectoryA", [&] { return !CreateDirectoryA(kNull, nullptr); }, ERROR_PATH_NOT_FOUND},
      {"RemoveDirectoryA", [&] { return !RemoveDirectoryA(kNull); }, ERROR_INVALID_NAME},
      {"CreateHardLinkA link", [&] { return !CreateHardLinkA(kNull, file.c_str(), nullptr); },
       ERROR_PATH_NOT_FOUND},
      {"CreateHardLinkA existing", [&] { return !CreateHardLinkA(other.c_str(), kNull, nullptr); },
       ERROR_PATH_NOT_FOUND},
      {"FindFirstFileA", [&] { return Fails(FindFirstFileA(kNull, &found)); }, ERROR_PATH_NOT_FOUND},
      {"WritePrivateProfileStringA section", [&] { return !WritePrivateProfileStringA(kNull, "k", "v", other.c_str()); },
       0},
  };
  for (const NullNameCase& c : cases) {
    SCOPED_TRACE(c.call);
    WriteFixture(file, "x");
    SetLastError(ERROR_SUCCESS);
    EXPECT_TRUE(c.fails());
    if (c.error) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(ReadFixture(file), "x");
    EXPECT_FALSE(FixtureExists(other));
  }
}

// Where the system makes symbolic links (not for Wine's unprivileged user).
TEST(NullNameTest, SymbolicLinksRefuseNullNames) {
  std::string dir = MakeScratchDirectory();
  if (!MakeDirectoryLink(Join(dir, "probe"), dir)) GTEST_SKIP() << "no symbolic links here";
  std::string link = Join(dir, "link");
  EXPECT_FALSE(CreateSymbolicLinkA(nullptr, dir.c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(CreateSymbolicLinkA(link.c_str(), nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(FixtureExists(link));
}

// No name at all is no path to make full, and nothing is said of why.
TEST(NullNameTest, FullPathOfNoNameIsNothing) {
  char full[MAX_PATH] = "untouched";
  for (const char* name : {static_cast<const char*>(nullptr), "", "   "}) {
    SCOPED_TRACE(name ? name : "null");
    SetLastError(0xDEAD);
    EXPECT_EQ(GetFullPathNameA(name, sizeof full, full, nullptr), 0u);
    EXPECT_EQ(GetLastError(), 0xDEADu);
    EXPECT_EQ(GetFullPathNameA(name, 0, nullptr, nullptr), 0u);
  }
  EXPECT_STREQ(full, "untouched");
}

}  // namespace
