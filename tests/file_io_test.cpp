#include "patchlib/files/file_io.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FileIoTest : testing::Test {
  std::string dir = MakeScratchDirectory();
  std::string Path(const char* name) { return Join(dir, name); }
};

std::string TakeBuffer(BYTE* buffer, DWORD count) {
  std::string bytes(reinterpret_cast<char*>(buffer), count);
  delete[] buffer;
  return bytes;
}

// Each whole-file read on the files it must refuse: 0 and no buffer.
TEST_F(FileIoTest, ReadsGiveNothingForMissingEmptyDirectoryAndHeldFiles) {
  WriteFixture(Path("empty"), "");
  WriteFixture(Path("held"), "busy");
  CreateDirectoryA(Path("folder").c_str(), nullptr);
  FileHolder holder;
  ASSERT_TRUE(HoldOpenElsewhere(Path("held"), &holder));
  for (const char* name : {"missing", "empty", "folder", "held"}) {
    SCOPED_TRACE(name);
    std::string path = Path(name);
    BYTE* buffer = nullptr;
    char into[16];
    EXPECT_EQ(GetFileSizeByName(path.c_str()), 0u);
    EXPECT_EQ(ReadWholeFile(&buffer, path.c_str()), 0u);
    EXPECT_EQ(ReadFilePrefix(&buffer, path.c_str(), 4), 0u);
    EXPECT_EQ(ReadFileRange(&buffer, path.c_str(), 0, 4), 0u);
    EXPECT_EQ(ReadFileInto(path.c_str(), into), 0u);
    EXPECT_EQ(buffer, nullptr);
  }
  EXPECT_EQ(AppendToFile(Path("held").c_str(), "x", 1), 0u);
  EXPECT_EQ(WriteWholeFile(Path("held").c_str(), "x", 1), 0u);
  Release(&holder);
  EXPECT_EQ(ReadFixture(Path("held")), "busy");
}

TEST_F(FileIoTest, WholeFileRoundTripKeepsEveryByte) {
  std::string bytes("a\0b\r\n\xff\x81\x40", 8);
  std::string path = Path("data.bin");
  ASSERT_EQ(WriteWholeFile(path.c_str(), bytes.data(), 8), 8u);
  BYTE* buffer = nullptr;
  ASSERT_EQ(ReadWholeFile(&buffer, path.c_str()), 8u);
  EXPECT_EQ(TakeBuffer(buffer, 8), bytes);
  char into[8];
  ASSERT_EQ(ReadFileInto(path.c_str(), into), 8u);
  EXPECT_EQ(std::string(into, 8), bytes);
}

TEST_F(FileIoTest, WriteWholeFileTruncatesLongerFile) {
  std::string path = Path("f");
  WriteFixture(path, "old contents here");
  ASSERT_EQ(WriteWholeFile(path.c_str(), "new", 3), 3u);
  EXPECT_EQ(ReadFixture(path), "new");
}

TEST_F(FileIoTest, CountZeroLeavesFilesAlone) {
  std::string existing = Path("existing"), absent = Path("absent");
  WriteFixture(existing, "keep");
  EXPECT_EQ(WriteWholeFile(existing.c_str(), "", 0), 0u);
  EXPECT_EQ(AppendToFile(existing.c_str(), "", 0), 0u);
  EXPECT_EQ(WriteWholeFile(absent.c_str(), "", 0), 0u);
  EXPECT_EQ(AppendToFile(absent.c_str(), "", 0), 0u);
  EXPECT_EQ(ReadFixture(existing), "keep");
  EXPECT_FALSE(FixtureExists(absent));
}

TEST_F(FileIoTest, AppendToFileCreatesThenAppends) {
  std::string path = Path("log");
  EXPECT_EQ(AppendToFile(path.c_str(), "ab", 2), 2u);
  EXPECT_EQ(AppendToFile(path.c_str(), "cd", 2), 2u);
  EXPECT_EQ(ReadFixture(path), "abcd");
}

TEST_F(FileIoTest, ReadOnlyFileRefusesWritesButReads) {
  std::string path = Path("ro");
  WriteFixture(path, "fixed");
  MakeReadOnly(path, true);
  EXPECT_EQ(WriteWholeFile(path.c_str(), "x", 1), 0u);
  EXPECT_EQ(AppendToFile(path.c_str(), "x", 1), 0u);
  EXPECT_FALSE(DeleteFileByName(path.c_str()));
  EXPECT_EQ(GetFileSizeByName(path.c_str()), 5u);
  MakeReadOnly(path, false);
  EXPECT_EQ(ReadFixture(path), "fixed");
  EXPECT_TRUE(DeleteFileByName(path.c_str()));
  EXPECT_FALSE(FixtureExists(path));
}

struct RangeCase {
  DWORD start, n;
  const char* expected;  // null: result 0
};

TEST_F(FileIoTest, PrefixAndRangeReads) {
  std::string path = Path("ten");
  WriteFixture(path, "0123456789");
  const RangeCase prefixes[] = {{0, 3, "012"}, {0, 10, "0123456789"}, {0, 99, "0123456789"},
                                {0, 0, nullptr}};
  for (const RangeCase& c : prefixes) {
    BYTE* buffer = nullptr;
    DWORD got = ReadFilePrefix(&buffer, path.c_str(), c.n);
    SCOPED_TRACE(c.n);
    if (!c.expected) {
      EXPECT_EQ(got, 0u);
      EXPECT_EQ(buffer, nullptr);
      continue;
    }
    EXPECT_EQ(TakeBuffer(buffer, got), c.expected);
  }
  const RangeCase ranges[] = {{2, 3, "234"}, {7, 10, "789"}, {9, 1, "9"}, {10, 1, nullptr},
                              {50, 1, nullptr}, {3, 0, nullptr}};
  for (const RangeCase& c : ranges) {
    BYTE* buffer = nullptr;
    DWORD got = ReadFileRange(&buffer, path.c_str(), c.start, c.n);
    SCOPED_TRACE(testing::Message() << c.start << "+" << c.n);
    if (!c.expected) {
      EXPECT_EQ(got, 0u);
      EXPECT_EQ(buffer, nullptr);
      continue;
    }
    EXPECT_EQ(TakeBuffer(buffer, got), c.expected);
  }
}

// Sizes are unsigned 32-bit: a range may start past 2 GiB. Sparse, nothing
// written before it.
TEST_F(FileIoTest, RangeReadStartsPastTwoGigabytes) {
  std::string path = Path("sparse");
  const DWORD start = 0xC0000000u;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LONG high = 0;
  EXPECT_EQ(SetFilePointer(file, static_cast<LONG>(start), &high, FILE_BEGIN), start);
  DWORD done = 0;
  EXPECT_TRUE(WriteFile(file, "xyz", 3, &done, nullptr));
  CloseHandle(file);
  BYTE* buffer = nullptr;
  ASSERT_EQ(ReadFileRange(&buffer, path.c_str(), start + 1, 10), 2u);
  EXPECT_EQ(TakeBuffer(buffer, 2), "yz");
  EXPECT_TRUE(DeleteFileA(path.c_str()));
}

TEST_F(FileIoTest, PrimitivesOpenExclusively) {
  std::string path = Path("p");
  HANDLE first = OpenForUpdate(path.c_str());
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenForRead(path.c_str()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  DWORD done = 7;
  EXPECT_TRUE(WriteBytes(first, "hello", 5, &done));
  EXPECT_EQ(done, 5u);
  EXPECT_EQ(SeekFile(first, 1, FILE_BEGIN), 1u);
  char got[8] = {};
  EXPECT_TRUE(ReadBytes(first, got, 8, &done));
  EXPECT_EQ(done, 4u);
  EXPECT_STREQ(got, "ello");
  EXPECT_EQ(SeekFile(first, -2, FILE_END), 3u);
  EXPECT_EQ(SeekFile(first, -10, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_TRUE(CloseFile(first));
  HANDLE again = CreateForWrite(path.c_str());
  ASSERT_NE(again, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(again, nullptr), 0u);
  EXPECT_TRUE(CloseFile(again));
}

// A create on a file held open elsewhere must leave it whole.
TEST_F(FileIoTest, CreateForWriteOnHeldFileKeepsContents) {
  std::string path = Path("held");
  WriteFixture(path, "precious");
  FileHolder holder;
  ASSERT_TRUE(HoldOpenElsewhere(path, &holder));
  EXPECT_EQ(CreateForWrite(path.c_str()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileByName(path.c_str()));
  Release(&holder);
  EXPECT_EQ(ReadFixture(path), "precious");
}

// A file held for good: the open's wait for it ends, with a sharing
// violation. This process holds it (refused as another's hold is), so that
// nothing outlives a wait that does not end; and the suite is one of its
// own, which no other wait can keep from its end.
TEST(HeldFileWaitTest, OpenGivesUpOnAFileHeldForGood) {
  std::string path = Join(MakeScratchDirectory(), "held");
  WriteFixture(path, "busy");
  HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  HANDLE file = nullptr;
  DWORD error = ERROR_SUCCESS;
  ExpectReturnsWithin(10, [&] {
    file = OpenForRead(path.c_str());
    error = GetLastError();
  });
  CloseHandle(held);
  EXPECT_EQ(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

struct HeldDeleteCase {
  const char* what;
  DWORD access, share;
};

// A file open with sharing that does not include deletion cannot be
// deleted while it is open.
TEST_F(FileIoTest, FileOpenWithoutDeleteSharingIsNotDeleted) {
  const HeldDeleteCase cases[] = {
      {"read, sharing reads", GENERIC_READ, FILE_SHARE_READ},
  };
  std::string path = Path("open");
  for (const HeldDeleteCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFixture(path, "kept");
    HANDLE file = CreateFileA(path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(file);
    EXPECT_EQ(ReadFixture(path), "kept");
  }
}

struct OpenErrorCase {
  const char* name;
  DWORD error;
};

TEST_F(FileIoTest, OpenFailuresReportWindowsErrors) {
  CreateDirectoryA(Path("folder").c_str(), nullptr);
  const OpenErrorCase cases[] = {
      {"missing.txt", ERROR_FILE_NOT_FOUND},
      {"no-such-dir\\missing.txt", ERROR_PATH_NOT_FOUND},
      {"folder", ERROR_ACCESS_DENIED},
  };
  for (const OpenErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpenForRead(Path(c.name).c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(FileIoTest, WorkingDirectoryResolvesRelativeNames) {
  char before[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof before, before), 0u);
  ASSERT_TRUE(SetWorkingDirectory((dir + "\\").c_str()));
  ASSERT_EQ(WriteWholeFile("relative.txt", "r", 1), 1u);
  EXPECT_FALSE(SetWorkingDirectory(Path("nowhere").c_str()));
  ASSERT_TRUE(SetWorkingDirectory(before));
  EXPECT_EQ(ReadFixture(Path("relative.txt")), "r");
}

}  // namespace
