// The version a Windows user reads in patchrun.exe's properties is the
// project's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patchlib/platform/platform.h"
#include "tests/support.h"

namespace {

// The resource holds the version twice, as packed numbers and as a string, and both must agree
// with the build's version.
TEST(VersionResourceTest, ExeCarriesTheProjectVersion) {
  std::string exe = ProgramDirectory() + "patchrun.exe";
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u) << exe;
  std::vector<char> data(size);
  ASSERT_TRUE(GetFileVersionInfoA(exe.c_str(), 0, size, data.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The pointers returned here and below point into `data`, which must outlive them.
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  // Each DWORD packs two 16-bit parts, high part first: 0x00010002 and 0x00030000 read as 1.2.3.
  // The fourth part is not compared.
  std::string numbers = std::to_string(HIWORD(fixed->dwProductVersionMS)) + "." +
                        std::to_string(LOWORD(fixed->dwProductVersionMS)) + "." +
                        std::to_string(HIWORD(fixed->dwProductVersionLS));
  EXPECT_EQ(numbers, PATCHRUN_VERSION);

  char* text = nullptr;
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904B0\\ProductVersion",
                             reinterpret_cast<void**>(&text), &length));
  EXPECT_STREQ(text, PATCHRUN_VERSION);
}

}  // namespace
