// The version a Windows user reads in patchrun.exe's properties is the
// project's.
#include <gtest/gtest.h>

#include <string.h>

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

// The exe may use addresses above 2 GB (4 GB of them on a 64-bit system),
// so that it can hold a Listing of more than 1 GB or so.
TEST(VersionResourceTest, ExeIsLargeAddressAware) {
  std::string image = ReadFixture(ProgramDirectory() + "patchrun.exe");
  ASSERT_GT(image.size(), sizeof(IMAGE_DOS_HEADER));
  IMAGE_DOS_HEADER dos;
  memcpy(&dos, image.data(), sizeof dos);
  ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
  ASSERT_LT(static_cast<size_t>(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS32), image.size());
  IMAGE_NT_HEADERS32 nt;
  memcpy(&nt, image.data() + dos.e_lfanew, sizeof nt);
  ASSERT_EQ(nt.Signature, DWORD{IMAGE_NT_SIGNATURE});
  EXPECT_EQ(nt.FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
  EXPECT_NE(nt.FileHeader.Characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE, 0);
}

}  // namespace
