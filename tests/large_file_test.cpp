// Files of 4 GiB and more: a target of that size stays in its file and is
// edited before and beyond 4 GiB; a Listing of that size, which is read
// whole, is not read at all, never a part of it taken for the whole. The
// files are sparse, so the bytes between their ends cost no room.
#include "app/patch_run.h"
#include "patchlib/files/file_io.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const ULONGLONG kFourGiB = 4ull << 30;

struct LargeFileTest : testing::Test {
  std::string dir = MakeScratchDirectory();
  std::string program = Join(dir, "bin");
  std::string Path(const std::string& name) { return Join(dir, name); }
  void SetUp() override { ASSERT_TRUE(CreateDirectoryA(program.c_str(), nullptr)); }
  void Run(const std::string& tail) {
    char previous[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
    PatchRunAt(Join(program, "patchrun.exe").c_str(), tail.c_str());
    SetCurrentDirectoryA(previous);
  }
};

// Goes with its file in every case: 4 GiB left behind would fill disks.
struct RemovedAtEnd {
  std::string path;
  ~RemovedAtEnd() { DeleteFileA(path.c_str()); }
};

TEST_F(LargeFileTest, ListingOf4GiBOrMoreIsNotRead) {
  WriteFixture(Path("a.c"), "old\r\n");
  std::string listing = Path("hits.txt");
  RemovedAtEnd removed = {listing};
  // Its first bytes would be a whole Listing of their own.
  const std::string line = "a.c(1): new\r\n";
  WriteSparseFixture(listing, line, kFourGiB - line.size(), line);
  ASSERT_EQ(FixtureSize(listing), kFourGiB + line.size());
  std::string trace = UseOwnTraceFile(program);
  Run(listing);
  EXPECT_EQ(ReadFixture(Path("a.c")), "old\r\n");
  EXPECT_FALSE(FixtureExists(Path("res_hits.txt")));
  EXPECT_FALSE(FixtureExists(trace));
}

// The library's reads go by the whole size: a whole-file read refuses a
// file of 4 GiB or more, and a range reads up to its real end.
TEST_F(LargeFileTest, WholeReadsRefuseAndRangesReachPast4GiB) {
  std::string path = Path("big.bin");
  RemovedAtEnd removed = {path};
  WriteSparseFixture(path, "head", kFourGiB, "tail");
  BYTE* bytes = nullptr;
  EXPECT_EQ(ReadWholeFile(&bytes, path.c_str()), 0u);
  EXPECT_EQ(bytes, nullptr);
  char into[16] = "untouched";
  EXPECT_EQ(ReadFileInto(path.c_str(), into), 0u);
  EXPECT_STREQ(into, "untouched");
  ASSERT_EQ(ReadFilePrefix(&bytes, path.c_str(), 4), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "head");
  delete[] bytes;
  ASSERT_EQ(ReadFileRange(&bytes, path.c_str(), 0xFFFFFFF0u, 100), 24u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 24), std::string(20, '\0') + "tail");
  delete[] bytes;
}

// Lines before the gap, one beyond 4 GiB and one past the end; what lies
// between is copied as it was. The new file is written in full beside the
// old one, so this needs 4 GiB and some of free room.
TEST_F(LargeFileTest, TargetOf4GiBOrMoreIsEdited) {
  const ULONGLONG needed = kFourGiB + (1ull << 30);
  ULONGLONG room = FreeDiskBytes(dir);
  if (room < needed)
    GTEST_SKIP() << "needs " << needed << " bytes free beside " << dir << " for the new file; "
                 << room << " are";
  std::string target = Path("big.txt");
  RemovedAtEnd removed = {target};
  const std::string head = "one\ntwo\n", tail = "\nthree\nfour\n";
  WriteSparseFixture(target, head, kFourGiB, tail);
  WriteFixture(Path("hits.txt"), "big.txt(2): TWO\r\nbig.txt(4): THREE\r\nbig.txt(9): END\r\n");
  Run(Path("hits.txt"));
  EXPECT_EQ(ReadFixture(Path("res_hits.txt")),
            "big.txt 2 TWO\r\nbig.txt 4 THREE\r\nbig.txt 9 END\r\nCompleted.\r\n");
  const std::string newHead = "one\nTWO\r\n", newTail = "\nTHREE\r\nfour\nEND\r\n";
  ASSERT_EQ(FixtureSize(target), newHead.size() + kFourGiB + newTail.size());
  EXPECT_EQ(ReadFixtureAt(target, 0, 16), newHead + std::string(16 - newHead.size(), '\0'));
  EXPECT_EQ(ReadFixtureAt(target, newHead.size() + kFourGiB - 4, 64),
            std::string(4, '\0') + newTail);
  EXPECT_EQ(ReadFixtureAt(target, newHead.size() + (2ull << 30) + 1, 2), std::string(2, '\0'));
}

}  // namespace
