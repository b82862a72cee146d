#include "patchlib/files/file_io.h"
#include "patchlib/files/file_stamp.h"
#include "patchlib/files/replace_contents.h"
#include "patchlib/platform/one_step_replace.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FileStampTest : testing::Test {
  std::string dir = MakeScratchDirectory();
  std::string Path(const char* name) { return Join(dir, name); }
  FileStamp Stamp(const std::string& path) {
    FileStamp stamp = {};
    EXPECT_TRUE(StampFile(path.c_str(), &stamp)) << path;
    return stamp;
  }
};

// One file by two spellings is one file; another file is another.
TEST_F(FileStampTest, NamesTheFileWhateverThePath) {
  WriteFixture(Path("a.txt"), "a");
  WriteFixture(Path("b.txt"), "a");
  CreateDirectoryA(Path("sub").c_str(), nullptr);
  FileStamp a = Stamp(Path("a.txt")), again = Stamp(Path("sub\\..\\a.txt"));
  FileStamp b = Stamp(Path("b.txt"));
  EXPECT_TRUE(IsSameFile(&a, &again));
  EXPECT_TRUE(IsUnchanged(&a, &again));
  EXPECT_FALSE(IsSameFile(&a, &b));
  FileStamp missing;
  EXPECT_FALSE(StampFile(Path("missing").c_str(), &missing));
}

// A rewrite of another size changes the stamp, a replacement the file.
TEST_F(FileStampTest, ChangesAreSeen) {
  std::string path = Path("t.txt");
  WriteFixture(path, "one");
  FileStamp before = Stamp(path);
  WriteFixture(path, "longer");
  FileStamp rewritten = Stamp(path);
  EXPECT_TRUE(IsSameFile(&before, &rewritten));
  EXPECT_FALSE(IsUnchanged(&before, &rewritten));
  EXPECT_EQ(rewritten.sizeLow, 6u);
  ASSERT_EQ(ReplaceWholeFile(path.c_str(), "new", 3), 3u);
  FileStamp replaced = Stamp(path);
  EXPECT_FALSE(IsSameFile(&rewritten, &replaced));
}

TEST_F(FileStampTest, HandleInformation) {
  std::string path = Path("ro.txt");
  WriteFixture(path, "12345");
  MakeReadOnly(path, true);
  HANDLE file = OpenForRead(path.c_str());
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION information;
  EXPECT_TRUE(GetFileInformationByHandle(file, &information));
  CloseFile(file);
  EXPECT_EQ(information.nFileSizeLow, 5u);
  EXPECT_EQ(information.nFileSizeHigh, 0u);
  EXPECT_EQ(information.nNumberOfLinks, 1u);
  EXPECT_TRUE(information.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(GetFileInformationByHandle(file, &information));
  MakeReadOnly(path, false);
}

// Read again through its handle, a file's stamp sees its writes, and the
// information read without the volume is what the full read gives.
TEST_F(FileStampTest, RestampThroughTheHandle) {
  std::string path = Path("t.txt");
  WriteFixture(path, "one");
  ASSERT_TRUE(CreateHardLinkA(Path("second.txt").c_str(), path.c_str(), nullptr));
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION full, quick = {};
  FILETIME fullChange, quickChange;
  EXPECT_TRUE(ReadOpenFileInformation(file, &full, &fullChange, kReadIdentity | kReadKeptAttributes));
  EXPECT_TRUE(ReadOpenFileInformation(file, &quick, &quickChange, kReadKeptAttributes));
  EXPECT_EQ(quick.nFileIndexLow, 0u);
  EXPECT_EQ(quickChange.dwLowDateTime, fullChange.dwLowDateTime);
  EXPECT_EQ(quickChange.dwHighDateTime, fullChange.dwHighDateTime);
  EXPECT_EQ(quick.nNumberOfLinks, 2u);
  EXPECT_EQ(quick.nNumberOfLinks, full.nNumberOfLinks);
  EXPECT_EQ(quick.nFileSizeLow, full.nFileSizeLow);
  EXPECT_EQ(quick.dwFileAttributes, full.dwFileAttributes);
  EXPECT_EQ(quick.ftLastWriteTime.dwLowDateTime, full.ftLastWriteTime.dwLowDateTime);
  EXPECT_EQ(quick.ftLastWriteTime.dwHighDateTime, full.ftLastWriteTime.dwHighDateTime);
  FileStamp before, now;
  ASSERT_TRUE(StampOpenFile(file, &before));
  now = before;
  EXPECT_TRUE(RestampOpenFile(file, &now));
  EXPECT_TRUE(IsUnchanged(&before, &now));
  DWORD done = 0;
  ASSERT_TRUE(SeekFileTo(file, 3) && WriteBytes(file, "ly", 2, &done) && done == 2);
  EXPECT_TRUE(RestampOpenFile(file, &now));
  CloseFile(file);
  EXPECT_TRUE(IsSameFile(&before, &now));
  EXPECT_FALSE(IsUnchanged(&before, &now));
  EXPECT_EQ(now.sizeLow, 5u);
}

// A stamp read again sees the file made read-only since, which a
// replacement must refuse.
TEST_F(FileStampTest, RestampSeesReadOnlyMadeSince) {
  std::string path = Path("r.txt");
  WriteFixture(path, "r");
  HANDLE file = OpenForRead(path.c_str());
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FileStamp stamp;
  ASSERT_TRUE(StampOpenFile(file, &stamp));
  EXPECT_FALSE(stamp.attributes & FILE_ATTRIBUTE_READONLY);
  MakeReadOnly(path, true);
  EXPECT_TRUE(RestampOpenFile(file, &stamp));
  CloseFile(file);
  MakeReadOnly(path, false);
  EXPECT_TRUE(stamp.attributes & FILE_ATTRIBUTE_READONLY);
}

// Hidden and system as the file keeps them, seen through a handle.
TEST_F(FileStampTest, HandleInformationShowsStoredAttributes) {
  std::string path = Path("h.txt");
  WriteFixture(path, "h");
  const DWORD kStored = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), kStored));
  HANDLE file = OpenForRead(path.c_str());
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION information;
  EXPECT_TRUE(GetFileInformationByHandle(file, &information));
  CloseFile(file);
  EXPECT_EQ(information.dwFileAttributes & kStored, kStored);
}

// A rewrite of the same size whose last-write time was set back, as copies
// that keep times do: only the change time tells.
TEST_F(FileStampTest, SameSizeRewriteWithItsLastWriteSetBackIsSeen) {
  std::string path = Path("t.txt");
  WriteFixture(path, "one");
  FileStamp before = Stamp(path);
  // The change time moves only once the clock has ticked (a few ms on POSIX).
  Sleep(20);
  HANDLE file = OpenForUpdate(path.c_str());
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  EXPECT_TRUE(WriteBytes(file, "two", 3, &done));
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &before.written));
  CloseFile(file);
  FileStamp after = Stamp(path);
  EXPECT_EQ(ReadFixture(path), "two");
  EXPECT_EQ(after.written.dwLowDateTime, before.written.dwLowDateTime);
  EXPECT_EQ(after.written.dwHighDateTime, before.written.dwHighDateTime);
  EXPECT_FALSE(IsUnchanged(&before, &after));
}

}  // namespace
