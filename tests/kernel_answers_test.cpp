// What the layer's calls answer where Windows has a rule of its own for a
// value (a time left as it is, a pointer cleared on failure, a code chosen
// for a missing argument), on both targets; the codes found under Wine.
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ULONGLONG Ticks(const FILETIME& time) {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

struct FileTimeCase {
  const char* name;
  FILETIME time;
  BOOL set;
  bool left;  // the time stays as it was
};

// All ones and zero leave a time; any other value with the top bit set is
// no time.
TEST(KernelAnswersTest, SetFileTimeLeavesWhatItIsToldToLeave) {
  const FILETIME kSome = {0x12345670u, 0x01D00000u};
  const FileTimeCase cases[] = {
      {"all ones", {0xFFFFFFFFu, 0xFFFFFFFFu}, TRUE, true},
      {"zero", {0, 0}, TRUE, true},
      {"a time", kSome, TRUE, false},
      {"negative", {0, 0xFFFFFFFFu}, FALSE, true},
      {"top bit", {0x12345670u, 0x81D00000u}, FALSE, true},
  };
  std::string path = Join(MakeScratchDirectory(), "f");
  for (const FileTimeCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFixture(path, "data");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILE_BASIC_INFO before, after;
    ASSERT_TRUE(GetFileInformationByHandleEx(file, FileBasicInfo, &before, sizeof before));
    SetLastError(0xDEAD);
    EXPECT_EQ(SetFileTime(file, &c.time, &c.time, &c.time), c.set);
    if (!c.set) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    ASSERT_TRUE(GetFileInformationByHandleEx(file, FileBasicInfo, &after, sizeof after));
    CloseHandle(file);
    ULONGLONG wanted = c.left ? before.LastWriteTime.QuadPart : Ticks(c.time);
    EXPECT_EQ(static_cast<ULONGLONG>(after.LastWriteTime.QuadPart), wanted);
    wanted = c.left ? before.LastAccessTime.QuadPart : Ticks(c.time);
    EXPECT_EQ(static_cast<ULONGLONG>(after.LastAccessTime.QuadPart), wanted);
  }
}

const DWORD kFromSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
const DWORD kAllocated = kFromSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER;
const DWORD kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
const DWORD kNoText = 12345;

enum class Buffer { Null, Callers, Pointer };

struct FormatCase {
  const char* name;
  DWORD flags;
  Buffer buffer;
  DWORD size;
  DWORD code;
  DWORD length;  // 0: a failure with `error`
  DWORD error;
};

// With ALLOCATE_BUFFER the caller's pointer is null after any failure (a
// caller that frees it then frees nothing); a null buffer is no room.
TEST(KernelAnswersTest, FormatMessageAnswers) {
  const FormatCase cases[] = {
      {"allocated", kAllocated, Buffer::Pointer, 0, ERROR_FILE_NOT_FOUND, 17, 0},
      {"allocated, no text", kAllocated, Buffer::Pointer, 0, kNoText, 0, ERROR_MR_MID_NOT_FOUND},
      {"allocated, not from the system", FORMAT_MESSAGE_ALLOCATE_BUFFER, Buffer::Pointer, 0,
       ERROR_FILE_NOT_FOUND, 0, ERROR_INVALID_PARAMETER},
      {"allocated, null pointer", kAllocated, Buffer::Null, 0, ERROR_FILE_NOT_FOUND, 0,
       ERROR_NOT_ENOUGH_MEMORY},
      {"allocated, null pointer, no text", kAllocated, Buffer::Null, 0, kNoText, 0,
       ERROR_NOT_ENOUGH_MEMORY},
      {"null buffer", kFromSystem, Buffer::Null, 0, ERROR_FILE_NOT_FOUND, 0,
       ERROR_INSUFFICIENT_BUFFER},
      {"null buffer, no text", kFromSystem, Buffer::Null, 0, kNoText, 0, ERROR_MR_MID_NOT_FOUND},
      {"no room", kFromSystem, Buffer::Callers, 0, ERROR_FILE_NOT_FOUND, 0,
       ERROR_INSUFFICIENT_BUFFER},
      {"no text", kFromSystem, Buffer::Callers, 64, kNoText, 0, ERROR_MR_MID_NOT_FOUND},
      {"no source", 0, Buffer::Callers, 64, ERROR_FILE_NOT_FOUND, 0, ERROR_INVALID_PARAMETER},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    char* pointer = reinterpret_cast<char*>(0x1234);
    char callers[64] = "untouched";
    LPSTR buffer = c.buffer == Buffer::Null      ? nullptr
                   : c.buffer == Buffer::Callers ? callers
                                                 : reinterpret_cast<LPSTR>(&pointer);
    SetLastError(0xDEAD);
    DWORD length = FormatMessageA(c.flags, nullptr, c.code, kEnglish, buffer, c.size, nullptr);
    EXPECT_EQ(length, c.length);
    if (c.length == 0) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    if (c.buffer == Buffer::Pointer && c.length == 0) {
      EXPECT_EQ(pointer, nullptr);
    }
    if (c.buffer == Buffer::Pointer && c.length != 0) {
      ASSERT_NE(pointer, nullptr);
      EXPECT_EQ(std::string(pointer), "File not found.\r\n");
      LocalFree(pointer);
    }
    if (c.buffer == Buffer::Callers) {
      EXPECT_STREQ(callers, "untouched");
    }
  }
}

struct ProfileCase {
  const char* name;
  const char* section;
  const char* key;
  const char* value;
  std::string file;
  DWORD error;  // 0: written
};

// A missing section is no file found; an empty name or a folder is no
// file that can be written.
TEST(KernelAnswersTest, WritePrivateProfileStringCodes) {
  std::string dir = MakeScratchDirectory();
  std::string file = Join(dir, "p.ini");
  const ProfileCase cases[] = {
      {"null section", nullptr, "k", "v", file, ERROR_FILE_NOT_FOUND},
      {"null section, key and value", nullptr, nullptr, nullptr, file, ERROR_FILE_NOT_FOUND},
      {"empty file name", "s", "k", "v", "", ERROR_ACCESS_DENIED},
      {"a folder", "s", "k", "v", dir, ERROR_ACCESS_DENIED},
      {"in a missing folder", "s", "k", "v", Join(Join(dir, "none"), "p.ini"),
       ERROR_PATH_NOT_FOUND},
      {"written", "s", "k", "v", file, 0},
  };
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0xDEAD);
    BOOL written = WritePrivateProfileStringA(c.section, c.key, c.value, c.file.c_str());
    EXPECT_EQ(written, c.error == 0);
    if (c.error) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(FixtureExists(file), c.error == 0);
  }
  EXPECT_EQ(ReadFixture(file), "[s]\r\nk=v\r\n");
}

}  // namespace
