#include "tests/support.h"

#include <gtest/gtest.h>

#include <string.h>

namespace {

const char kHoldFlag[] = "--hold-open";

std::string WorkingDirectory() {
  char here[MAX_PATH];
  DWORD length = GetCurrentDirectoryA(sizeof here, here);
  EXPECT_GT(length, 0u);
  EXPECT_LT(length, sizeof here);
  return std::string(here, length);
}

std::string OwnPath() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  EXPECT_GT(length, 0u);
  EXPECT_LT(length, sizeof path);
  return std::string(path, length);
}

HANDLE OpenWithoutSharing(const std::string& path, DWORD access, DWORD disposition) {
  return CreateFileA(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string Join(const std::string& directory, const std::string& name) {
  return directory + "\\" + name;
}

std::string MakeScratchDirectory() {
  static int made = 0;
  std::string root = Join(WorkingDirectory(), "scratch");
  CreateDirectoryA(root.c_str(), nullptr);
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  // Process ids come round again (under Wine from run to run): a folder left
  // by an earlier run is passed over, never reused.
  for (;;) {
    std::string name = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made) +
                       "-" + (test ? test->name() : "fixture");
    for (char& c : name)
      if (c == '/' || c == '\\') c = '_';
    std::string directory = Join(root, name);
    if (CreateDirectoryA(directory.c_str(), nullptr)) return directory;
    if (!FixtureExists(directory)) {
      ADD_FAILURE() << "cannot create " << directory;
      return directory;
    }
  }
}

void WriteFixture(const std::string& path, const std::string& bytes) {
  HANDLE file = OpenWithoutSharing(path, GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD done = 0;
  EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr));
  EXPECT_EQ(done, bytes.size());
  CloseHandle(file);
}

std::string ReadFixture(const std::string& path) {
  HANDLE file = OpenWithoutSharing(path, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char chunk[65536];
  DWORD done = 0;
  while (ReadFile(file, chunk, sizeof chunk, &done, nullptr) && done > 0) bytes.append(chunk, done);
  CloseHandle(file);
  return bytes;
}

bool FixtureExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void MakeReadOnly(const std::string& path, bool readOnly) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << path;
  attributes = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes)) << path;
}

bool HoldOpenElsewhere(const std::string& path, FileHolder* holder) {
  std::string ready = path + ".held";
  std::string command = "\"" + OwnPath() + "\" " + kHoldFlag + " " + path;
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  std::string line = command;
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &holder->process))
    return false;
  for (int waited = 0; waited < 30000; waited += 10) {
    if (FixtureExists(ready)) return true;
    if (WaitForSingleObject(holder->process.hProcess, 10) == WAIT_OBJECT_0) return false;
  }
  return false;
}

void Release(FileHolder* holder) {
  TerminateProcess(holder->process.hProcess, 0);
  WaitForSingleObject(holder->process.hProcess, INFINITE);
  CloseHandle(holder->process.hProcess);
  if (holder->process.hThread) CloseHandle(holder->process.hThread);
}

bool RunAsHelperProcess(int argc, char** argv) {
  // Windows splits the tail into words; the POSIX layer hands it over whole.
  std::string tail;
  for (int i = 1; i < argc; ++i) tail += (i > 1 ? " " : "") + std::string(argv[i]);
  std::string flag = std::string(kHoldFlag) + " ";
  if (tail.compare(0, flag.size(), flag) != 0) return false;
  std::string path = tail.substr(flag.size());
  HANDLE file = OpenWithoutSharing(path, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return true;
  HANDLE ready = OpenWithoutSharing(path + ".held", GENERIC_WRITE, CREATE_ALWAYS);
  CloseHandle(ready);
  for (;;) Sleep(1000);
}

std::string ProgramDirectory() {
  std::string path = OwnPath();
  size_t separator = path.find_last_of("\\/");
  return path.substr(0, separator + 1);
}

CodePage::CodePage(int page) : previous(_getmbcp()) { EXPECT_EQ(_setmbcp(page), 0); }

CodePage::~CodePage() { _setmbcp(previous); }

bool MakeDirectoryLink(const std::string& link, const std::string& target) {
  if (!CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY)) return false;
  DWORD attributes = GetFileAttributesA(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}
