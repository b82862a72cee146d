/*
 * Checks splitting a path into drive, directory, base name and extension, and joining such parts
 * into a path again. Both calls return 1 on success and 0 when something does not fit. The table
 * tests set a code page for each case, because a 0x5C byte is a separator under 1252 but can be
 * half of a character under 932. The other tests cover absent outputs and the exact sizes at which
 * a result is refused.
 */
#include "patchlib/files/path_parts.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

struct SplitCase {
  int codePage;
  const char* path;
  const char *drive, *directory, *base, *extension;
};

TEST(SplitPathTest, Examples) {
  // The directory runs up to and including the last separator of either kind, and the extension
  // starts at the last dot after it: "a/b\c.d.e" gives "a/b\", "c.d" and ".e", while the dot in
  // "dir.d\name" starts none.
  const SplitCase cases[] = {
      {1252, "C:\\a\\b.txt", "C:", "\\a\\", "b", ".txt"},
      {1252, "D:\\w\\hits.log", "D:", "\\w\\", "hits", ".log"},
      {1252, "a/b\\c.d.e", "", "a/b\\", "c.d", ".e"},
      {1252, "C:x", "C:", "", "x", ""},
      {1252, "..\\.x", "", "..\\", "", ".x"},
      {1252, "dir.d\\name", "", "dir.d\\", "name", ""},
      {1252, "", "", "", "", ""},
      // 0x95 0x5C is one character under 932: its second byte is no separator.
      {932, "\x95\x5c.txt", "", "", "\x95\x5c", ".txt"},
      {1252, "\x95\x5c.txt", "", "\x95\x5c", "", ".txt"},
      {932, "C:\\\x95\x5c\\x.t", "C:", "\\\x95\x5c\\", "x", ".t"},
  };
  for (const SplitCase& c : cases) {
    CodePage page(c.codePage);
    SCOPED_TRACE(testing::Message() << c.codePage << " " << c.path);
    char drive[3], directory[256], base[256], extension[256];
    EXPECT_EQ(SplitPath(c.path, drive, directory, base, extension), 1);
    EXPECT_STREQ(drive, c.drive);
    EXPECT_STREQ(directory, c.directory);
    EXPECT_STREQ(base, c.base);
    EXPECT_STREQ(extension, c.extension);
  }
}

TEST(SplitPathTest, AbsentPartsAreSkipped) {
  char drive[3], directory[256];
  EXPECT_EQ(SplitPath("C:\\a\\b.txt", drive, directory, nullptr, nullptr), 1);
  EXPECT_STREQ(drive, "C:");
  EXPECT_STREQ(directory, "\\a\\");
}

TEST(SplitPathTest, OverlongPathOrPartIsRefused) {
  char drive[3], directory[256], base[256], extension[256];
  std::string longDirectory = "C:\\" + std::string(254, 'd') + "\\x";  // directory of 256 bytes
  EXPECT_EQ(SplitPath(longDirectory.c_str(), drive, directory, base, extension), 0);
  EXPECT_STREQ(directory, "");
  // The directory is "\", 253 letters and "\", 255 bytes, which with the NUL exactly fills its
  // buffer.
  std::string fitting = "C:\\" + std::string(253, 'd') + "\\x";
  EXPECT_EQ(SplitPath(fitting.c_str(), drive, directory, base, extension), 1);
  EXPECT_EQ(std::string(directory).size(), 255u);
  std::string overlong(MAX_PATH, 'a');
  EXPECT_EQ(SplitPath(overlong.c_str(), drive, directory, base, extension), 0);
  EXPECT_STREQ(base, "");
}

struct MakeCase {
  int codePage;
  const char *drive, *directory, *base, *extension, *path;
};

TEST(MakePathTest, Examples) {
  // Missing punctuation is supplied: "C", "\a", "b" and "txt" gain a colon, a separator and a dot.
  // A directory already ending in '/' or '\' gains no second separator, and null and "" both leave
  // a part out.
  const MakeCase cases[] = {
      {1252, "C:", "\\a\\", nullptr, nullptr, "C:\\a\\"},
      {1252, "C:", "\\a\\", "res_b", ".txt", "C:\\a\\res_b.txt"},
      {1252, "C", "\\a", "b", "txt", "C:\\a\\b.txt"},
      {1252, "", "", "name", nullptr, "name"},
      {1252, nullptr, nullptr, "name", "", "name"},
      {1252, "C:", "\\a\\", "sub\\x.c", nullptr, "C:\\a\\sub\\x.c"},
      {1252, "", "a/", "b", nullptr, "a/b"},
      // Under 932 the last character is the double-byte 0x95 0x5C, not '\'.
      {932, "C:", "\\a\x95\x5c", "x", nullptr, "C:\\a\x95\x5c\\x"},
      {1252, "C:", "\\a\x95\x5c", "x", nullptr, "C:\\a\x95\x5cx"},
  };
  for (const MakeCase& c : cases) {
    CodePage page(c.codePage);
    SCOPED_TRACE(c.path);
    char path[MAX_PATH];
    EXPECT_EQ(MakePath(path, c.drive, c.directory, c.base, c.extension), 1);
    EXPECT_STREQ(path, c.path);
  }
}

TEST(MakePathTest, ResultOver259BytesIsRefused) {
  char path[MAX_PATH];
  std::string directory(200, 'd'), base(56, 'b');
  EXPECT_EQ(MakePath(path, "C:", directory.c_str(), base.c_str(), nullptr), 1);  // 2+200+1+56
  EXPECT_EQ(std::string(path).size(), 259u);
  // The extension adds a dot and a letter, 261 bytes in all; the path left by the call before is
  // emptied.
  EXPECT_EQ(MakePath(path, "C:", directory.c_str(), base.c_str(), "x"), 0);
  EXPECT_STREQ(path, "");
}

// 260 bytes leave no room for the NUL: refused, and nothing written past
// the caller's MAX_PATH bytes.
TEST(MakePathTest, ResultOf260BytesIsRefusedWithinTheBuffer) {
  // The eight extra bytes are guards. A 260-byte result would put its NUL at index 260, the first
  // of them, and the '#' there would be lost.
  char storage[MAX_PATH + 8];
  memset(storage, '#', sizeof storage);
  std::string directory(200, 'd'), base(57, 'b');
  EXPECT_EQ(MakePath(storage, "C:", directory.c_str(), base.c_str(), nullptr), 0);  // 2+200+1+57
  EXPECT_STREQ(storage, "");
  EXPECT_EQ(std::string(storage + MAX_PATH, 8), std::string(8, '#'));
}

}  // namespace
