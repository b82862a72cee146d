#include "patchlib/files/directory_tree.h"
#include "patchlib/files/file_copy.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>

namespace {

bool IsDirectoryAt(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void MakeFolder(const std::string& path) {
  ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
}

// A tree below `base`: the folders in order, then each file with its bytes.
void MakeTree(const std::string& base, std::initializer_list<const char*> folders,
              std::initializer_list<std::pair<const char*, const char*>> files) {
  MakeFolder(base);
  for (const char* folder : folders) MakeFolder(Join(base, folder));
  for (const auto& file : files) WriteFixture(Join(base, file.first), file.second);
}

std::string WorkingDirectory() {
  char here[MAX_PATH];
  DWORD length = GetCurrentDirectoryA(sizeof here, here);
  return std::string(here, length < sizeof here ? length : 0);
}

TEST(CopyFileToPath, WritesTheNamedFileOrTheSourceNameInADirectory) {
  std::string base = MakeScratchDirectory();
  std::string source = Join(base, "b.txt");
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7);
  WriteFixture(source, bytes);
  MakeFolder(Join(base, "out"));
  EXPECT_EQ(CopyFileToPath(source.c_str(), (Join(base, "out") + "\\").c_str()), 1000u);
  EXPECT_EQ(ReadFixture(Join(base, "out\\b.txt")), bytes);
  EXPECT_EQ(CopyFileToPath(source.c_str(), Join(base, "out\\c.dat").c_str()), 1000u);
  EXPECT_EQ(ReadFixture(Join(base, "out\\c.dat")), bytes);
  EXPECT_EQ(CopyFileToPath(source.c_str(), Join(base, "missing\\c.dat").c_str()), 0u);
  EXPECT_FALSE(FixtureExists(Join(base, "missing")));
}

// Under 932, 0x95 0x5C is one character: a destination ending in it names
// a file, not a directory.
TEST(CopyFileToPath, ADestinationEndingInADoubleByteCharacterIsTheFile) {
  CodePage page(932);
  std::string base = MakeScratchDirectory();
  std::string source = Join(base, "b.txt"), destination = Join(base, "\x95\x5c");
  WriteFixture(source, "bytes");
  EXPECT_EQ(CopyFileToPath(source.c_str(), destination.c_str()), 5u);
  EXPECT_EQ(ReadFixture(destination), "bytes");
}

TEST(CopyFileToPath, EmptySourceTruncatesAndMissingSourceTouchesNothing) {
  std::string base = MakeScratchDirectory();
  std::string empty = Join(base, "empty"), target = Join(base, "target");
  WriteFixture(empty, "");
  WriteFixture(target, "old contents");
  EXPECT_EQ(CopyFileToPath(empty.c_str(), target.c_str()), 0u);
  EXPECT_EQ(ReadFixture(target), "");
  EXPECT_EQ(CopyFileToPath(empty.c_str(), Join(base, "new").c_str()), 0u);
  EXPECT_EQ(ReadFixture(Join(base, "new")), "");
  WriteFixture(target, "old contents");
  EXPECT_EQ(CopyFileToPath(Join(base, "missing").c_str(), target.c_str()), 0u);
  EXPECT_EQ(ReadFixture(target), "old contents");
}

TEST(CopyFileToPath, PathsOverTheLimitAreRefusedNotCut) {
  std::string base = MakeScratchDirectory();
  std::string source = Join(base, "s");
  WriteFixture(source, "x");
  std::string longName(MAX_PATH, 'n');
  EXPECT_EQ(CopyFileToPath(source.c_str(), (base + "\\" + longName).c_str()), 0u);
  // Cut to 259 bytes, the destination would name this file.
  std::string cut = (base + "\\" + longName).substr(0, MAX_PATH - 1);
  EXPECT_FALSE(FixtureExists(cut));
}

// The attribute edit runs whatever the copy gave: an empty source copies
// nothing (result 0) and its empty copy still takes its attributes.
TEST(CopyFileWithAttributes, GivesTheCopyTheSourceAttributesNotTheDirectory) {
  for (std::string bytes : {"abc", ""}) {
    SCOPED_TRACE(bytes);
    std::string base = MakeScratchDirectory();
    std::string source = Join(base, "s.txt"), out = Join(base, "out");
    WriteFixture(source, bytes);
    const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(SetFileAttributesA(source.c_str(), attributes));
    MakeFolder(out);
    EXPECT_EQ(CopyFileWithAttributes(source.c_str(), (out + "\\").c_str(), 0x2222), bytes.size());
    EXPECT_EQ(ReadFixture(Join(out, "s.txt")), bytes);
    EXPECT_EQ(GetFileAttributesA(Join(out, "s.txt").c_str()), attributes);
    EXPECT_EQ(GetFileAttributesA(out.c_str()), FILE_ATTRIBUTE_DIRECTORY);
  }
}

TEST(MakeDirectories, CreatesEachLevelAndToleratesExistingOnes) {
  std::string base = MakeScratchDirectory();
  std::string file = Join(base, "x\\y\\z\\f.txt");
  EXPECT_EQ(MakeDirectories(file.c_str()), 1);
  for (const char* level : {"x", "x\\y", "x\\y\\z"}) EXPECT_TRUE(IsDirectoryAt(Join(base, level))) << level;
  EXPECT_FALSE(FixtureExists(file));
  EXPECT_EQ(MakeDirectories(file.c_str()), 1);
  EXPECT_EQ(MakeDirectories("f.txt"), 1);
  // The first directory of a relative path is never created by itself.
  std::string before = WorkingDirectory();
  ASSERT_TRUE(SetCurrentDirectoryA(base.c_str()));
  EXPECT_EQ(MakeDirectories("out\\sub\\f.txt"), 1);
  ASSERT_TRUE(SetCurrentDirectoryA(before.c_str()));
  EXPECT_FALSE(FixtureExists(Join(base, "out")));
}

// The second byte of a double-byte character is no separator: cutting
// there would create a directory named by the lead byte alone.
TEST(MakeDirectories, DoubleByteNamesAreKeptWhole) {
  int previous = _getmbcp();
  ASSERT_EQ(_setmbcp(932), 0);
  std::string base = MakeScratchDirectory();
  std::string name = "\x95\x5C";  // a character whose second byte is 0x5C
  EXPECT_EQ(MakeDirectories(Join(base, name + "\\sub\\f.txt").c_str()), 1);
  EXPECT_TRUE(IsDirectoryAt(Join(base, name + "\\sub")));
  TreeListing listing{};
  EXPECT_EQ(CountTree(&listing, base.c_str()), 0);
  EXPECT_EQ(listing.directoryCount, 2);  // no stray third one
  _setmbcp(previous);
}

// The example tree: a.txt (10 bytes), .hidden, sub\b.txt (5 bytes), sub2.
struct TreeTest : testing::Test {
  std::string base = MakeScratchDirectory();
  TreeListing listing{};
  void SetUp() override {
    WriteFixture(Join(base, "a.txt"), "0123456789");
    WriteFixture(Join(base, ".hidden"), "h");
    MakeFolder(Join(base, "sub"));
    WriteFixture(Join(base, "sub\\b.txt"), "bbbbb");
    MakeFolder(Join(base, "sub2"));
  }
  ~TreeTest() override { BlockFree(&listing.names); }
  std::set<std::string> StoredNames() {
    std::set<std::string> names;
    const char* at = reinterpret_cast<const char*>(listing.names.data);
    for (LONG i = 0; i < listing.fileCount; ++i, at += strlen(at) + 1) names.insert(at);
    return names;
  }
};

TEST_F(TreeTest, CountTreeMeasuresTheExampleTree) {
  EXPECT_EQ(CountTree(&listing, base.c_str()), 0);
  EXPECT_EQ(listing.fileCount, 2);
  EXPECT_EQ(listing.directoryCount, 2);
  EXPECT_EQ(listing.totalSize, 15u);
  EXPECT_EQ(listing.namesOffset, 18);
  EXPECT_FALSE(listing.names.inUse);
}

TEST_F(TreeTest, ListTreeStoresExactlyThoseNames) {
  ASSERT_EQ(ListTree(&listing, base.c_str()), 0);
  EXPECT_EQ(listing.namesOffset, 0);
  EXPECT_EQ(listing.fileCount, 2);
  EXPECT_EQ(listing.directoryCount, 2);
  EXPECT_EQ(listing.totalSize, 15u);
  ASSERT_TRUE(listing.names.inUse);
  ASSERT_GE(BlockSize(listing.names), 256u);
  EXPECT_EQ(StoredNames(), (std::set<std::string>{"\\a.txt", "\\sub\\b.txt"}));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(listing.names.data) + 18, 256 - 18),
            std::string(256 - 18, '\0'));
}

TEST_F(TreeTest, ABaseEndingInABackslashGivesTheSameNames) {
  ASSERT_EQ(ListTree(&listing, (base + "\\").c_str()), 0);
  EXPECT_EQ(StoredNames(), (std::set<std::string>{"\\a.txt", "\\sub\\b.txt"}));
}

TEST_F(TreeTest, ResultCodes) {
  std::string missing = Join(base, "missing");
  EXPECT_EQ(CountTree(&listing, nullptr), -1);
  EXPECT_EQ(ListTree(&listing, nullptr), -1);
  EXPECT_EQ(ListTree(&listing, missing.c_str()), -2);
  EXPECT_FALSE(listing.names.inUse);
  // A failed count resets the counters and leaves an earlier list as it was.
  ASSERT_EQ(ListTree(&listing, base.c_str()), 0);
  std::string list(reinterpret_cast<char*>(listing.names.data), 256);
  EXPECT_EQ(CountTree(&listing, missing.c_str()), -3);
  EXPECT_EQ(ListTree(&listing, missing.c_str()), -2);
  EXPECT_EQ(listing.fileCount, 0);
  EXPECT_EQ(listing.directoryCount, 0);
  EXPECT_EQ(listing.totalSize, 0u);
  EXPECT_EQ(listing.namesOffset, 0);
  ASSERT_TRUE(listing.names.inUse);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(listing.names.data), 256), list);
  std::string onlyDirectories = Join(base, "sub2");
  MakeFolder(Join(onlyDirectories, "inner"));
  EXPECT_EQ(ListTree(&listing, onlyDirectories.c_str()), 0);
  EXPECT_EQ(listing.fileCount, 0);
  EXPECT_EQ(listing.directoryCount, 1);
}

// The caller may hand the record's own base path back to it.
TEST_F(TreeTest, InitTreeListingTakesItsOwnBasePath) {
  InitTreeListing(&listing, base.c_str());
  InitTreeListing(&listing, listing.basePath);
  EXPECT_EQ(std::string(listing.basePath), base);
  EXPECT_EQ(listing.basePathLength, static_cast<LONG>(base.size()));
}

// A name that does not fit the block changes nothing, so fileCount stays
// the number of names stored. It stops the walk of its own directory only:
// a subdirectory's failure does not stop its parent, a file of the base's
// own does. Which of a.txt and sub the platform yields first does not matter.
TEST_F(TreeTest, ANameThatDoesNotFitTheBlockChangesNothing) {
  InitTreeListing(&listing, base.c_str());
  ASSERT_EQ(BlockAlloc(&listing.names, GMEM_ZEROINIT, 256), 1);
  const LONG size = static_cast<LONG>(BlockSize(listing.names));
  const char* data = reinterpret_cast<const char*>(listing.names.data);
  FindRecord file{FILE_ATTRIBUTE_ARCHIVE, 10, "ab.txt"};
  listing.namesOffset = size - 7;  // room for \a.txt and its NUL
  EXPECT_EQ(VisitTreeEntry(&listing, base.c_str(), file, 1), 0);
  EXPECT_EQ(listing.namesOffset, size - 7);
  EXPECT_EQ(listing.fileCount, 0);
  EXPECT_EQ(listing.totalSize, 0u);
  EXPECT_EQ(VisitTreeEntry(&listing, base.c_str(), file, 0), 1);  // counting never refuses
  EXPECT_EQ(listing.namesOffset, size + 1);

  InitTreeListing(&listing, base.c_str());
  listing.namesOffset = size - 7;
  EXPECT_EQ(WalkTree(&listing, base.c_str(), 1), 1);
  EXPECT_EQ(listing.fileCount, 1);
  EXPECT_EQ(listing.directoryCount, 2);
  EXPECT_EQ(listing.namesOffset, size);
  EXPECT_EQ(std::string(data + size - 7), "\\a.txt");

  InitTreeListing(&listing, base.c_str());
  listing.namesOffset = size - 6;
  EXPECT_EQ(WalkTree(&listing, base.c_str(), 1), 0);
  EXPECT_EQ(listing.fileCount, 0);
}

TEST_F(TreeTest, CopyNextListedFileCreatesTheDirectoriesOnItsRetry) {
  ASSERT_EQ(ListTree(&listing, base.c_str()), 0);
  std::string root = Join(MakeScratchDirectory(), "copy");
  MakeFolder(root);
  DWORD copied = 0;
  for (LONG i = 0; i < listing.fileCount; ++i) copied += CopyNextListedFile(&listing, root.c_str());
  EXPECT_EQ(copied, 15u);
  EXPECT_EQ(ReadFixture(Join(root, "a.txt")), "0123456789");
  EXPECT_EQ(ReadFixture(Join(root, "sub\\b.txt")), "bbbbb");
  EXPECT_FALSE(FixtureExists(Join(root, ".hidden")));
  EXPECT_FALSE(FixtureExists(Join(root, "sub2")));
  // Past the list: nothing is copied and nothing created.
  EXPECT_EQ(CopyNextListedFile(&listing, Join(root, "past").c_str()), 0u);
  EXPECT_FALSE(FixtureExists(Join(root, "past")));
}

// The read position moves on before the copy: a source that is gone costs
// its own entry only. The directories made for the retry stay.
TEST_F(TreeTest, AFailedCopyStillMovesOnToTheNextName) {
  ASSERT_EQ(ListTree(&listing, base.c_str()), 0);
  std::string first = reinterpret_cast<char*>(listing.names.data);
  std::string second = reinterpret_cast<char*>(listing.names.data) + first.size() + 1;
  ASSERT_TRUE(DeleteFileA((base + first).c_str()));
  std::string root = Join(MakeScratchDirectory(), "copy");
  MakeFolder(root);
  EXPECT_EQ(CopyNextListedFile(&listing, root.c_str()), 0u);
  EXPECT_EQ(listing.namesOffset, static_cast<LONG>(first.size() + 1));
  std::string bytes = ReadFixture(base + second);
  EXPECT_EQ(CopyNextListedFile(&listing, root.c_str()), bytes.size());
  EXPECT_EQ(ReadFixture(root + second), bytes);
  EXPECT_FALSE(FixtureExists(root + first));
  EXPECT_TRUE(IsDirectoryAt(Join(root, "sub")));
}

TEST_F(TreeTest, DirectoriesWithOtherBitsAreWalkedAsDirectories) {
  std::string sub = Join(base, "sub"), sub2 = Join(base, "sub2");
  WriteFixture(Join(sub2, "c.txt"), "cc");
  ASSERT_TRUE(SetFileAttributesA(sub.c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesA(sub2.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(ListTree(&listing, base.c_str()), 0);
  EXPECT_EQ(StoredNames(), (std::set<std::string>{"\\a.txt", "\\sub\\b.txt", "\\sub2\\c.txt"}));
  EXPECT_EQ(listing.directoryCount, 2);
  // Windows will not remove a read-only directory.
  ASSERT_TRUE(SetFileAttributesA(sub.c_str(), 0));
  EXPECT_EQ(DeleteDirectoryTree(base.c_str()), 1);
  EXPECT_FALSE(FixtureExists(base));
}

TEST(DeleteDirectoryTree, RemovesAWholeTree) {
  std::string base = Join(MakeScratchDirectory(), "tree");
  MakeTree(base, {"a", "a\\b", "empty"},
           {{"top.txt", "t"}, {".dotfile", "d"}, {"a\\b\\deep.txt", "d"}});
  EXPECT_EQ(DeleteDirectoryTree(base.c_str()), 1);
  EXPECT_FALSE(FixtureExists(base));
  EXPECT_EQ(DeleteDirectoryTree(base.c_str()), 0);
}

TEST(DeleteDirectoryTree, AReadOnlyFileKeepsItsDirectoryAndEveryOneAbove) {
  std::string base = Join(MakeScratchDirectory(), "tree");
  MakeTree(base, {"a", "other"}, {{"a\\locked.txt", "keep"}, {"other\\gone.txt", "g"}});
  std::string locked = Join(base, "a\\locked.txt");
  MakeReadOnly(locked, true);
  EXPECT_EQ(DeleteDirectoryTree(base.c_str()), 0);
  EXPECT_EQ(ReadFixture(locked), "keep");
  EXPECT_TRUE(IsDirectoryAt(Join(base, "a")));
  EXPECT_FALSE(FixtureExists(Join(base, "other")));
  MakeReadOnly(locked, false);
  EXPECT_EQ(DeleteDirectoryTree(base.c_str()), 1);
}

TEST(DeleteDirectoryTree, ADotNamedDirectoryIsNeverEntered) {
  std::string base = Join(MakeScratchDirectory(), "tree");
  MakeTree(base, {"a", "a\\.git"},
           {{"a\\.git\\inside", "i"}, {"a\\beside.txt", "b"}, {"top.txt", "t"}});
  EXPECT_EQ(DeleteDirectoryTree(base.c_str()), 0);
  EXPECT_EQ(ReadFixture(Join(base, "a\\.git\\inside")), "i");
  EXPECT_FALSE(FixtureExists(Join(base, "a\\beside.txt")));
  EXPECT_FALSE(FixtureExists(Join(base, "top.txt")));
}

// Also for a path with a trailing backslash: the target itself as the
// working directory could not be removed on Windows.
TEST(DeleteTree, MakesTheParentTheWorkingDirectory) {
  std::string before = WorkingDirectory();
  for (const char* ending : {"", "\\"}) {
    SCOPED_TRACE(ending);
    std::string parent = MakeScratchDirectory();
    std::string target = Join(parent, "target");
    MakeFolder(target);
    WriteFixture(Join(target, "f"), "f");
    // The parent as the platform spells a working directory.
    ASSERT_TRUE(SetCurrentDirectoryA(parent.c_str()));
    parent = WorkingDirectory();
    ASSERT_TRUE(SetCurrentDirectoryA(before.c_str()));
    int result = DeleteTree((target + ending).c_str());
    std::string during = WorkingDirectory();
    ASSERT_TRUE(SetCurrentDirectoryA(before.c_str()));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(during, parent);
    EXPECT_FALSE(FixtureExists(target));
  }
}

// A relative path names the tree below the working directory as it was,
// not below the parent that deletion moves to (where a\a\target waits).
TEST(DeleteTree, ARelativePathNamesTheTreeBelowTheWorkingDirectory) {
  std::string before = WorkingDirectory();
  std::string scratch = MakeScratchDirectory();
  MakeFolder(Join(scratch, "a"));
  MakeFolder(Join(scratch, "a\\target"));
  WriteFixture(Join(scratch, "a\\target\\f"), "f");
  MakeFolder(Join(scratch, "a\\a"));
  MakeFolder(Join(scratch, "a\\a\\target"));
  WriteFixture(Join(scratch, "a\\a\\target\\keep"), "k");
  ASSERT_TRUE(SetCurrentDirectoryA(scratch.c_str()));
  int result = DeleteTree("a\\target");
  ASSERT_TRUE(SetCurrentDirectoryA(before.c_str()));
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(FixtureExists(Join(scratch, "a\\target")));
  EXPECT_EQ(ReadFixture(Join(scratch, "a\\a\\target\\keep")), "k");
}

// A file whose full path exceeds 259 bytes, made through a relative name.
TEST(TreeLimits, AnEntryPastTheLimitIsCountedNowhereAndNotDeleted) {
  std::string before = WorkingDirectory();
  std::string base = Join(MakeScratchDirectory(), "tree");
  // The folder must reach to within 40 bytes of the limit from below it.
  if (base.size() + 40 >= MAX_PATH) GTEST_SKIP() << "the scratch folder is too deep: " << base;
  std::string deep = Join(base, std::string(MAX_PATH - 40 - base.size(), 'd'));
  std::string longName(60, 'f');
  MakeFolder(base);
  MakeFolder(deep);
  WriteFixture(Join(deep, "ok"), "ok");
  ASSERT_TRUE(SetCurrentDirectoryA(deep.c_str()));
  WriteFixture(longName, "long");
  ASSERT_TRUE(SetCurrentDirectoryA(before.c_str()));
  TreeListing listing{};
  EXPECT_EQ(ListTree(&listing, base.c_str()), 0);
  EXPECT_EQ(listing.fileCount, 1);
  EXPECT_EQ(listing.totalSize, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(listing.names.data)), deep.substr(base.size()) + "\\ok");
  BlockFree(&listing.names);
  EXPECT_EQ(DeleteDirectoryTree(base.c_str()), 0);
  ASSERT_TRUE(SetCurrentDirectoryA(deep.c_str()));
  EXPECT_EQ(ReadFixture(longName), "long");
  EXPECT_TRUE(DeleteFileA(longName.c_str()));
  ASSERT_TRUE(SetCurrentDirectoryA(before.c_str()));
  EXPECT_EQ(DeleteDirectoryTree(base.c_str()), 1);
}

// A link inside the tree to a directory outside it: the listing does not
// follow it, the deletion removes the link and nothing it leads to.
TEST(TreeLinks, ALinkToAnOutsideDirectoryIsNeverFollowed) {
  std::string scratch = MakeScratchDirectory();
  std::string outside = Join(scratch, "outside"), base = Join(scratch, "tree");
  MakeFolder(outside);
  MakeFolder(base);
  WriteFixture(Join(outside, "precious.txt"), "p");
  WriteFixture(Join(base, "own.txt"), "o");
  if (!MakeDirectoryLink(Join(base, "link"), outside)) GTEST_SKIP() << "no symbolic links here";
  DWORD attributes = GetFileAttributesA(Join(base, "link").c_str());
  EXPECT_EQ(attributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
  TreeListing listing{};
  EXPECT_EQ(ListTree(&listing, base.c_str()), 0);
  EXPECT_EQ(listing.fileCount, 1);
  EXPECT_EQ(listing.directoryCount, 0);
  BlockFree(&listing.names);
  EXPECT_EQ(DeleteDirectoryTree(base.c_str()), 1);
  EXPECT_FALSE(FixtureExists(base));
  EXPECT_EQ(ReadFixture(Join(outside, "precious.txt")), "p");
}

}  // namespace
