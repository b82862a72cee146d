// An edited file keeps its access list (its DACL), as ReplaceFile keeps it.
// Under Wine the list is read from the file's mode and written back to it,
// so a private target that lets no one else in stays so: its mode gives
// others nothing.
#include "tests/program_run.h"

#include <sddl.h>

namespace {

// The file's access list in SDDL; empty when it cannot be read.
std::string AccessList(const std::string& path) {
  char descriptor[4096];
  DWORD needed = 0;
  if (!GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor, sizeof descriptor,
                        &needed))
    return "";
  char* text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1,
                                                            DACL_SECURITY_INFORMATION, &text,
                                                            nullptr))
    return "";
  std::string list = text;
  LocalFree(text);
  return list;
}

std::string OwnerOf(const std::string& path) {
  char descriptor[4096];
  DWORD needed = 0;
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  char* text = nullptr;
  if (!GetFileSecurityA(path.c_str(), OWNER_SECURITY_INFORMATION, descriptor, sizeof descriptor,
                        &needed) ||
      !GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner ||
      !ConvertSidToStringSidA(owner, &text))
    return "";
  std::string sid = text;
  LocalFree(text);
  return sid;
}

// Lets in the file's owner and the system alone.
bool MakePrivate(const std::string& path) {
  std::string list = "D:(A;;FA;;;SY)(A;;FA;;;" + OwnerOf(path) + ")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(list.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return false;
  BOOL set = SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor);
  LocalFree(descriptor);
  return set;
}

struct KeptAccessTest : ProgramRunTest {};

TEST_F(KeptAccessTest, AnEditedFileKeepsItsAccessList) {
  WriteFixture(Path("private.c"), "old\r\n");
  WriteFixture(Path("open.c"), "old\r\n");
  ASSERT_TRUE(MakePrivate(Path("private.c")));
  std::string privateList = AccessList(Path("private.c"));
  std::string openList = AccessList(Path("open.c"));
  ASSERT_EQ(privateList.find(";;;WD)"), std::string::npos) << privateList;
  ASSERT_NE(privateList, "");
  WriteFixture(Path("hits.txt"), "private.c(1): new\r\nopen.c(1): new\r\n");
  PROCESS_INFORMATION process;
  ASSERT_TRUE(Launch("\"" + Path("hits.txt") + "\"", nullptr, &process));
  Finish(&process);
  EXPECT_EQ(ReadFixture(Path("res_hits.txt")), "private.c 1 new\r\nopen.c 1 new\r\nCompleted.\r\n");
  EXPECT_EQ(ReadFixture(Path("private.c")), "new\r\n");
  EXPECT_EQ(AccessList(Path("private.c")), privateList);
  EXPECT_EQ(AccessList(Path("open.c")), openList);
}

}  // namespace
