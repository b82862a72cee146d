#include "patchlib/files/directory_search.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <string>

namespace {

// Every entry a search yields, by name, with its record; a name met twice
// is reported as a duplicate.
struct Found {
  std::map<std::string, FindRecord> entries;
  std::string order;  // names in the order met, each followed by '|'
  bool duplicate = false;
};

// FindFirst already delivers the first entry, hence the do-while: a plain while on FindNext would
// lose it. If nothing matches, the result stays empty and FindEnd is not called, since there is no
// open search to close.
Found Search(const std::string& pattern) {
  Found found;
  HANDLE search;
  FindRecord record;
  if (!FindFirst(pattern.c_str(), &search, &record)) return found;
  do {
    // The count must come before the assignment below, which inserts the name and would make every
    // entry look like a duplicate. The map holds one record per name, so a repeat would otherwise
    // show only in the order string.
    found.duplicate |= found.entries.count(record.name) > 0;
    found.entries[record.name] = record;
    found.order += std::string(record.name) + "|";
  } while (FindNext(search, &record));
  EXPECT_TRUE(FindEnd(search));
  return found;
}

// The map sorts by name, so the string does not depend on the order in which the file system
// yields entries. A dot sorts before letters, which puts ".", ".." and ".hidden" ahead of "a.txt".
std::string Names(const Found& found) {
  std::string names;
  for (const auto& entry : found.entries) names += entry.first + " ";
  return names;
}

// A directory holding a.txt (5 bytes), noext, .hidden and the directory sub.
struct SearchTest : testing::Test {
  std::string base = MakeScratchDirectory();
  void SetUp() override {
    WriteFixture(Join(base, "a.txt"), "hello");
    WriteFixture(Join(base, "noext"), "");
    WriteFixture(Join(base, ".hidden"), "x");
    // A fatal failure here keeps the test body from running on an incomplete directory.
    ASSERT_TRUE(CreateDirectoryA(Join(base, "sub").c_str(), nullptr));
  }
};

TEST_F(SearchTest, StarDotStarGivesEveryEntryWithTheDotEntriesFirst) {
  Found found = Search(Join(base, "*.*"));
  EXPECT_EQ(Names(found), ". .. .hidden a.txt noext sub ");
  EXPECT_FALSE(found.duplicate);
  // Five characters cover exactly the two dot entries with their separators: 1 + 1 + 2 + 1.
  EXPECT_EQ(found.order.substr(0, 5), ".|..|");
  for (const char* directory : {".", "..", "sub"}) {
    SCOPED_TRACE(directory);
    EXPECT_TRUE(found.entries[directory].attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  EXPECT_FALSE(found.entries["a.txt"].attributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(found.entries["a.txt"].sizeLow, 5u);
  EXPECT_EQ(found.entries[".hidden"].sizeLow, 1u);
}

TEST_F(SearchTest, WildcardsMatchTheLastComponent) {
  struct Case {
    const char* pattern;
    const char* names;
  } cases[] = {
      {"*", ". .. .hidden a.txt noext sub "},
      {"*.txt", "a.txt "},
      {"?.txt", "a.txt "},
      {"a?txt", "a.txt "},
      {"A.TXT", "a.txt "},
      {"noext.*", "noext "},
      {"n*t", "noext "},
      {"s?b", "sub "},
      {"??.txt", ""},
      {"nothing*", ""},
      // Once the name is used up, any run of dots and stars matches nothing.
      {"*.*.*", ". .. .hidden a.txt noext sub "},
      {"noext.*.*", "noext "},
      {"*t.*.*", "a.txt noext "},
      {"n**..**", "noext "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Names(Search(Join(base, c.pattern))), c.names);
  }
}

TEST(Search, FailedSearchLeavesTheRecordAndStoresTheInvalidHandle) {
  std::string base = MakeScratchDirectory();
  FindRecord record;
  // The fill gives the record a recognisable content, so a failed search that cleared or partly
  // filled it would show in the comparison.
  memset(&record, 0x5A, sizeof record);
  FindRecord before = record;
  HANDLE search = nullptr;
  EXPECT_EQ(FindFirst(Join(base, "missing\\*.*").c_str(), &search, &record), 0);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(memcmp(&record, &before, sizeof record), 0);
  // Cleared again so that the invalid handle seen next must come from the second call. The first
  // failure is a missing directory, this one an existing directory without a match.
  search = nullptr;
  EXPECT_EQ(FindFirst(Join(base, "none*").c_str(), &search, &record), 0);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(memcmp(&record, &before, sizeof record), 0);
}

TEST(Search, EndOfDirectoryLeavesTheRecord) {
  std::string base = MakeScratchDirectory();
  WriteFixture(Join(base, "only"), "1");
  HANDLE search;
  FindRecord record;
  ASSERT_TRUE(FindFirst(Join(base, "only").c_str(), &search, &record));
  // The pattern names one file, so the second step is already past the end. The search remains
  // open after that and still has to be closed.
  EXPECT_EQ(FindNext(search, &record), 0);
  EXPECT_STREQ(record.name, "only");
  EXPECT_EQ(record.sizeLow, 1u);
  EXPECT_TRUE(FindEnd(search));
}

TEST(Search, SizeIsTheLowPartOfAFileOverFourGigabytes) {
  std::string path = Join(MakeScratchDirectory(), "big");
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LONG high = 1;  // 5 GiB: high part 1, low part 1 GiB; sparse, nothing written
  // A successful call returns the low part of the new position, here 0x40000000, which differs
  // from the failure value, so no further error check is needed.
  EXPECT_NE(SetFilePointer(file, 0x40000000, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_TRUE(SetEndOfFile(file));
  CloseHandle(file);
  HANDLE search;
  FindRecord record;
  ASSERT_TRUE(FindFirst(path.c_str(), &search, &record));
  FindEnd(search);
  EXPECT_EQ(record.sizeLow, 0x40000000u);
  EXPECT_TRUE(DeleteFileA(path.c_str()));
}

TEST(Search, DirectoryAttributesBesideTheDirectoryBitAreReported) {
  std::string base = MakeScratchDirectory();
  std::string sub = Join(base, "sub");
  ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
  ASSERT_TRUE(SetFileAttributesA(sub.c_str(), FILE_ATTRIBUTE_HIDDEN));
  Found found = Search(Join(base, "*.*"));
  // Setting attributes on a directory cannot remove its directory bit, so both bits are expected
  // although only hidden was passed. Equality also catches a record reduced to the directory bit.
  EXPECT_EQ(found.entries["sub"].attributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
}

TEST(Directories, MakeAndRemoveOnlyWhatTheyMay) {
  std::string base = MakeScratchDirectory();
  std::string a = Join(base, "a");
  // Only one level is created per call: with "a" absent, "a\b" is refused and "a" is not made on
  // the way.
  EXPECT_EQ(MakeDirectory(Join(a, "b").c_str()), 0);
  EXPECT_FALSE(FixtureExists(a));
  EXPECT_NE(MakeDirectory(a.c_str()), 0);
  EXPECT_EQ(GetFileAttributesA(a.c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(MakeDirectory(a.c_str()), 0);
  WriteFixture(Join(a, "f"), "x");
  EXPECT_EQ(RemoveDirectoryByName(a.c_str()), 0);
  EXPECT_TRUE(FixtureExists(Join(a, "f")));
  // Refused because the path is a file; the deletion that follows succeeds only if the file is
  // still there.
  EXPECT_EQ(RemoveDirectoryByName(Join(a, "f").c_str()), 0);
  EXPECT_TRUE(DeleteFileA(Join(a, "f").c_str()));
  EXPECT_NE(RemoveDirectoryByName(a.c_str()), 0);
  EXPECT_FALSE(FixtureExists(a));
}

// The codes Windows gives for each refusal.
TEST(Directories, RefusalsCarryWindowsCodes) {
  std::string base = MakeScratchDirectory();
  std::string file = Join(base, "file");
  WriteFixture(file, "x");
  struct Case {
    std::string path;
    bool create;
    DWORD error;
  } cases[] = {
      {base, true, ERROR_ALREADY_EXISTS},
      {file, true, ERROR_ALREADY_EXISTS},
      {Join(base, "no\\x"), true, ERROR_PATH_NOT_FOUND},
      {Join(file, "x"), true, ERROR_PATH_NOT_FOUND},
      {Join(base, "no"), false, ERROR_FILE_NOT_FOUND},
      {Join(base, "no\\x"), false, ERROR_PATH_NOT_FOUND},
      {file, false, ERROR_DIRECTORY},
      {base, false, ERROR_DIR_NOT_EMPTY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.create ? " create" : " remove"));
    // Resets the code so that one left by an earlier row cannot satisfy this one.
    SetLastError(ERROR_SUCCESS);
    BOOL done = c.create ? CreateDirectoryA(c.path.c_str(), nullptr) : RemoveDirectoryA(c.path.c_str());
    EXPECT_FALSE(done);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(Attributes, NewEntriesAndStoredBits) {
  std::string base = MakeScratchDirectory();
  std::string file = Join(base, "f");
  WriteFixture(file, "x");
  EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(GetFileAttributesA(base.c_str()), FILE_ATTRIBUTE_DIRECTORY);
  // Steps every target keeps (Wine loses hidden and system set beside read-only).
  for (DWORD bits : {0x26u, 0x22u, 0x24u, 0x20u, 0x21u}) {
    SCOPED_TRACE(bits);
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), bits));
    EXPECT_EQ(GetFileAttributesA(file.c_str()), bits);
  }
  // The last value in the loop, 0x21, leaves the file read-only, and the write below would fail
  // without this step.
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_ARCHIVE));
  WriteFixture(file, "writable again");
  EXPECT_EQ(ReadFixture(file), "writable again");
  EXPECT_EQ(GetFileAttributesA(Join(base, "missing").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A link never takes a name that is there: the name keeps its file.
TEST(Directories, HardLinksTakeOnlyNewNames) {
  std::string base = MakeScratchDirectory();
  std::string a = Join(base, "a"), b = Join(base, "b"), c = Join(base, "c");
  WriteFixture(a, "A");
  WriteFixture(b, "B");
  const struct {
    std::string link, existing;
    DWORD error;  // 0: linked
  } cases[] = {
      {b, a, ERROR_ALREADY_EXISTS},
      {a, a, ERROR_ALREADY_EXISTS},
      {Join(base, "missing"), Join(base, "none"), ERROR_FILE_NOT_FOUND},
      {Join(base, "no\\c"), a, ERROR_PATH_NOT_FOUND},
      {c, a, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.link + " to " + k.existing);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateHardLinkA(k.link.c_str(), k.existing.c_str(), nullptr), k.error == 0);
    if (k.error) {
      EXPECT_EQ(GetLastError(), k.error);
    }
  }
  EXPECT_EQ(ReadFixture(b), "B");
  EXPECT_EQ(ReadFixture(c), "A");
  EXPECT_FALSE(FixtureExists(Join(base, "missing")));
}

// Each of the low four hex digits governs one attribute, from the left read-only, hidden, system,
// archive: 0 clears it, 1 sets it, 2 keeps the source's. So 0x0220 keeps hidden and system and
// drops archive. The upper 16 bits have no effect, as the 0xFFFF0202 row shows.
struct MaskCase {
  DWORD mask;
  DWORD expected;  // from a source with hidden, system and archive
};

// The edit is judged against a file given the expected bits directly, so
// that what a target keeps of each combination does not matter.
TEST(Attributes, CopyFileAttributesEditsByMask) {
  // Read-only is absent here, so it can reach a target only through a mask digit of 1.
  const DWORD source = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  MaskCase cases[] = {
      {0x2222, source},
      {0x0000, FILE_ATTRIBUTE_NORMAL},
      {0x1111, source | FILE_ATTRIBUTE_READONLY},
      {0x1222, source | FILE_ATTRIBUTE_READONLY},
      {0x0220, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
      {0xFFFF0202, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
  };
  std::string base = MakeScratchDirectory();
  std::string from = Join(base, "source");
  WriteFixture(from, "s");
  ASSERT_TRUE(SetFileAttributesA(from.c_str(), source));
  int n = 0;
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.mask);
    std::string to = Join(base, "to" + std::to_string(n));
    std::string reference = Join(base, "ref" + std::to_string(n++));
    WriteFixture(to, "d");
    WriteFixture(reference, "r");
    ASSERT_TRUE(SetFileAttributesA(reference.c_str(), c.expected));
    EXPECT_NE(CopyFileAttributes(from.c_str(), to.c_str(), c.mask), 0);
    EXPECT_EQ(GetFileAttributesA(to.c_str()), GetFileAttributesA(reference.c_str()));
    // Checked apart from the reference, because a target that dropped read-only from both files
    // would pass the comparison above.
    EXPECT_EQ(GetFileAttributesA(to.c_str()) & FILE_ATTRIBUTE_READONLY,
              c.expected & FILE_ATTRIBUTE_READONLY);
  }
  EXPECT_EQ(GetFileAttributesA(from.c_str()), source);
}

TEST(Attributes, CopyFromAMissingSourceTouchesNothing) {
  std::string base = MakeScratchDirectory();
  std::string to = Join(base, "to");
  WriteFixture(to, "d");
  ASSERT_TRUE(SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  // Mask 0 would clear hidden and archive if the edit ran, so their survival shows that it did
  // not.
  EXPECT_EQ(CopyFileAttributes(Join(base, "missing").c_str(), to.c_str(), 0x0000), 0);
  EXPECT_EQ(GetFileAttributesA(to.c_str()), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
}

// Depends on the machine: C must be a fixed disk and Q must be unassigned.
TEST(Drives, CIsFixedAndAMissingDriveHasNoRoot) {
  EXPECT_EQ(GetDriveTypeByLetter('C'), static_cast<UINT>(DRIVE_FIXED));
  EXPECT_EQ(GetDriveTypeByLetter('Q'), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
}

// A root, or any directory there is, has its drive's type; an empty name,
// a missing directory and a file have no root. No name is the current drive.
TEST(Drives, WhatAPathLeadsToDecidesItsType) {
  std::string base = MakeScratchDirectory();
  WriteFixture(Join(base, "f"), "x");
  const struct {
    std::string root;
    UINT type;
  } cases[] = {
      {"", DRIVE_NO_ROOT_DIR},
      {"C:\\", DRIVE_FIXED},
      {"c:", DRIVE_FIXED},
      {"Q:\\", DRIVE_NO_ROOT_DIR},
      {base, DRIVE_FIXED},
      {base + "\\", DRIVE_FIXED},
      {Join(base, "missing\\"), DRIVE_NO_ROOT_DIR},
      {Join(base, "missing\\..\\"), DRIVE_FIXED},
      {Join(base, "f"), DRIVE_NO_ROOT_DIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root);
    EXPECT_EQ(GetDriveTypeA(c.root.c_str()), c.type);
  }
  EXPECT_EQ(GetDriveTypeA(nullptr), static_cast<UINT>(DRIVE_FIXED));
}

TEST(ErrorMode, QuietModeReplacesTheWholeMode) {
  UINT original = SetErrorMode(SEM_NOGPFAULTERRORBOX);
  EXPECT_EQ(SetQuietErrorMode(), static_cast<UINT>(SEM_NOGPFAULTERRORBOX));
  // SetErrorMode returns the mode it replaces, so this call both restores the original and reveals
  // the quiet mode. The flag set at the start is missing from it, which shows replacement rather
  // than addition.
  EXPECT_EQ(SetErrorMode(original), SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

}  // namespace
