#include "patchlib/files/global_block.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

// Two records that start all zero, as the library's callers keep them, and
// are released whatever a test leaves in them.
struct GlobalBlockTest : testing::Test {
  GlobalBlock a{};
  GlobalBlock b{};
  ~GlobalBlockTest() override {
    BlockFree(&a);
    BlockFree(&b);
  }
};

std::string Bytes(const BYTE* data, DWORD from, DWORD to) {
  return std::string(reinterpret_cast<const char*>(data) + from, to - from);
}

std::string Zeros(DWORD count) { return std::string(count, '\0'); }

// The bytes 1, 2, 3 ... 255, 1, 2 ...: none is zero, and a shift shows.
std::string Counting(DWORD count) {
  std::string bytes;
  for (DWORD i = 0; i < count; ++i) bytes += static_cast<char>(i % 255 + 1);
  return bytes;
}

void FillCounting(BYTE* data, DWORD count) { memcpy(data, Counting(count).data(), count); }

// The old handle names no live object any more, or its address was given
// to the new block (which it could not be while the old one lived).
bool Released(HGLOBAL old, const GlobalBlock& now) {
  return now.handle == old || GlobalSize(old) == 0;
}

// A moveable block carries exactly one lock: one unlock leaves it unlocked
// without ERROR_NOT_LOCKED. The lock is taken again.
bool HoldsOneLock(const GlobalBlock& block) {
  SetLastError(ERROR_SUCCESS);
  bool one = !GlobalUnlock(block.handle) && GetLastError() == ERROR_SUCCESS;
  GlobalLock(block.handle);
  return one;
}

struct SizeCase {
  DWORD asked;
  DWORD atLeast;
};

TEST_F(GlobalBlockTest, AllocGivesAtLeastTheMinimumZeroFilled) {
  for (SizeCase c : {SizeCase{0, 256}, {1, 256}, {255, 256}, {256, 256}, {257, 257}}) {
    SCOPED_TRACE(c.asked);
    ASSERT_EQ(BlockAlloc(&a, GMEM_ZEROINIT, c.asked), 1);
    EXPECT_EQ(a.inUse, 1);
    EXPECT_EQ(a.flags, static_cast<UINT>(GMEM_ZEROINIT));
    DWORD size = BlockSize(a);
    ASSERT_GE(size, c.atLeast);
    EXPECT_EQ(Bytes(a.data, 0, size), Zeros(size));
    memset(a.data, 0x5A, size);  // every byte the size promises is there
    EXPECT_EQ(BlockFree(&a), 1);
    EXPECT_EQ(a.inUse, 0);
  }
}

TEST_F(GlobalBlockTest, AllocOnInUseRecordReleasesTheOldBlock) {
  ASSERT_EQ(BlockAlloc(&a, GMEM_ZEROINIT, 4096), 1);
  memset(a.data, 0xAB, 4096);
  HGLOBAL old = a.handle;
  ASSERT_EQ(BlockAlloc(&a, GMEM_ZEROINIT, 300), 1);
  EXPECT_TRUE(Released(old, a));
  EXPECT_EQ(Bytes(a.data, 0, 300), Zeros(300));
}

// A record not in use may still name a live block (a stale copy): freeing
// or resizing through it must leave that block alone.
TEST_F(GlobalBlockTest, FreeAndResizeRefuseRecordsNotInUse) {
  ASSERT_EQ(BlockAlloc(&b, GMEM_ZEROINIT, 256), 1);
  GlobalBlock stale = b;
  stale.inUse = 0;
  GlobalBlock fresh{};
  for (GlobalBlock* record : {&fresh, &stale}) {
    GlobalBlock before = *record;
    EXPECT_EQ(BlockResize(record, 100), 0);
    EXPECT_EQ(BlockFree(record), 0);
    EXPECT_EQ(record->handle, before.handle);
    EXPECT_EQ(record->data, before.data);
    EXPECT_EQ(record->inUse, 0);
  }
  EXPECT_EQ(BlockSize(b), 256u);
  EXPECT_EQ(BlockFree(&b), 1);
}

// A block the platform will not free stays in use, so that the owner can
// try again.
TEST_F(GlobalBlockTest, RefusedFreeLeavesTheRecordInUse) {
  ASSERT_EQ(BlockAlloc(&a, GMEM_ZEROINIT, 256), 1);
  ASSERT_EQ(GlobalFree(a.handle), nullptr);  // behind the record's back
  EXPECT_EQ(BlockFree(&a), 0);
  EXPECT_EQ(a.inUse, 1);
  a.inUse = 0;
}

TEST_F(GlobalBlockTest, ResizeShrinksBelowTheMinimum) {
  ASSERT_EQ(BlockAlloc(&a, GMEM_ZEROINIT, 256), 1);
  FillCounting(a.data, 256);
  ASSERT_EQ(BlockResize(&a, 100), 1);
  EXPECT_GE(BlockSize(a), 100u);
  EXPECT_LT(BlockSize(a), 256u);
  EXPECT_EQ(Bytes(a.data, 0, 100), Counting(100));
}

struct GrowCase {
  UINT flags;
  DWORD size;
};

// Shrinking first leaves stale bytes behind the new end; growing again must
// zero them, not bring them back.
TEST_F(GlobalBlockTest, GrowthKeepsOldBytesAndZeroesTheAdded) {
  for (GrowCase c : {GrowCase{GMEM_ZEROINIT, 256}, {GHND, 256}, {GHND, 100000}}) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << c.size);
    ASSERT_EQ(BlockAlloc(&a, c.flags, 256), 1);
    memset(a.data, 0xAB, 256);
    ASSERT_EQ(BlockResize(&a, 100), 1);
    ASSERT_EQ(BlockResize(&a, c.size), 1);
    ASSERT_GE(BlockSize(a), c.size);
    EXPECT_EQ(Bytes(a.data, 0, 100), std::string(100, '\xAB'));
    EXPECT_EQ(Bytes(a.data, 100, c.size), Zeros(c.size - 100));
    if (c.flags & GMEM_MOVEABLE) {
      EXPECT_TRUE(HoldsOneLock(a));
    }
  }
}

TEST_F(GlobalBlockTest, RefusedResizeKeepsTheOldBlock) {
  for (UINT flags : {static_cast<UINT>(GMEM_ZEROINIT), static_cast<UINT>(GHND)}) {
    SCOPED_TRACE(flags);
    ASSERT_EQ(BlockAlloc(&a, flags, 256), 1);
    FillCounting(a.data, 256);
    EXPECT_EQ(BlockResize(&a, 0xFFFFFF00u), 0);
    EXPECT_EQ(a.inUse, 1);
    ASSERT_NE(a.data, nullptr);
    EXPECT_EQ(BlockSize(a), 256u);
    EXPECT_EQ(Bytes(a.data, 0, 256), Counting(256));
    if (flags & GMEM_MOVEABLE) {
      EXPECT_TRUE(HoldsOneLock(a));
    }
    EXPECT_EQ(BlockFree(&a), 1);
  }
}

// A moveable block shrunk to nothing is discarded: its lock fails, so the
// resize reports 0, and the record stays in use for BlockFree.
TEST_F(GlobalBlockTest, MoveableBlockResizedToNothingCannotBeLocked) {
  ASSERT_EQ(BlockAlloc(&a, GHND, 256), 1);
  EXPECT_EQ(BlockResize(&a, 0), 0);
  EXPECT_EQ(a.inUse, 1);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(BlockSize(a), 0u);
  EXPECT_EQ(BlockFree(&a), 1);
  EXPECT_EQ(a.inUse, 0);
}

struct DuplicateCase {
  DWORD source;
  DWORD destination;
};

// The whole platform size of the source is copied, not a minimum, and the
// block the destination held is released.
TEST_F(GlobalBlockTest, DuplicateReplacesTheDestinationBlock) {
  for (DuplicateCase c : {DuplicateCase{256, 4096}, {4096, 256}}) {
    SCOPED_TRACE(c.source);
    ASSERT_EQ(BlockAlloc(&a, GMEM_ZEROINIT, c.source), 1);
    DWORD size = BlockSize(a);
    FillCounting(a.data, size);
    ASSERT_EQ(BlockAlloc(&b, GMEM_ZEROINIT, c.destination), 1);
    memset(b.data, 0xCD, BlockSize(b));
    HGLOBAL old = b.handle;
    BYTE* copy = BlockDuplicate(a, &b);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy, b.data);
    EXPECT_TRUE(Released(old, b));
    ASSERT_GE(BlockSize(b), size);
    EXPECT_EQ(Bytes(b.data, 0, size), Counting(size));
    EXPECT_EQ(a.inUse, 1);
  }
}

// A record never allocated has no platform size: its copy is a fresh
// zero-filled minimum block.
TEST_F(GlobalBlockTest, DuplicateOfARecordNeverAllocated) {
  GlobalBlock never{};
  BYTE* copy = BlockDuplicate(never, &b);
  ASSERT_NE(copy, nullptr);
  ASSERT_GE(BlockSize(b), 256u);
  EXPECT_EQ(Bytes(b.data, 0, 256), Zeros(256));
}

TEST_F(GlobalBlockTest, DuplicateIntoItselfKeepsTheBytes) {
  ASSERT_EQ(BlockAlloc(&a, GMEM_ZEROINIT, 256), 1);
  FillCounting(a.data, 256);
  EXPECT_EQ(BlockDuplicate(a, &a), a.data);
  EXPECT_EQ(a.inUse, 1);
  EXPECT_EQ(Bytes(a.data, 0, 256), Counting(256));
}

struct CopyCase {
  DWORD source;
  DWORD destination;
  DWORD count;
};

// Whatever the ranges, the result is that of a move. (With the sanitizers,
// a plain copy of overlapping ranges is reported as well.)
TEST_F(GlobalBlockTest, CopyBytesSafeCopiesOverlappingAndTouchingRanges) {
  ASSERT_EQ(BlockAlloc(&a, GMEM_ZEROINIT, 256), 1);
  for (CopyCase c : {CopyCase{0, 1, 10}, {1, 0, 10}, {0, 9, 10}, {0, 10, 10}, {10, 0, 10},
                     {4, 4, 10}, {4, 4, 0}}) {
    SCOPED_TRACE(testing::Message() << c.source << " " << c.destination << " " << c.count);
    FillCounting(a.data, 32);
    std::string expected = Bytes(a.data, 0, 32);
    expected.replace(c.destination, c.count, expected.substr(c.source, c.count));
    GlobalBlock source = a, destination = a;
    source.data = a.data + c.source;
    destination.data = a.data + c.destination;
    EXPECT_EQ(CopyBytesSafe(source, destination, c.count), destination.data);
    EXPECT_EQ(Bytes(a.data, 0, 32), expected);
  }
}

TEST(CopyBytesTest, SourceComesFirstAndCountZeroChangesNothing) {
  char buffer[16] = "abcdefghij";
  char copy[4] = "xyz";
  EXPECT_EQ(CopyBytes(buffer, copy, 3), copy);
  EXPECT_EQ(std::string(copy), "abc");
  EXPECT_EQ(MoveBytes(buffer, buffer + 1, 9), buffer + 1);
  EXPECT_EQ(std::string(buffer), "aabcdefghi");
  EXPECT_EQ(CopyBytes(buffer, copy, 0), copy);
  EXPECT_EQ(MoveBytes(buffer + 2, buffer, 0), buffer);
  EXPECT_EQ(std::string(copy), "abc");
  EXPECT_EQ(std::string(buffer), "aabcdefghi");
}

struct ReadToBlockTest : GlobalBlockTest {
  std::string dir = MakeScratchDirectory();
  std::string Path(const char* name) { return Join(dir, name); }
};

TEST_F(ReadToBlockTest, ReadsTheWholeFileFollowedByZeros) {
  for (DWORD length : {1000u, 100u}) {
    SCOPED_TRACE(length);
    std::string bytes;
    for (DWORD i = 0; i < length; ++i) bytes += static_cast<char>(i * 7);
    std::string path = Path("data.bin");
    WriteFixture(path, bytes);
    ASSERT_EQ(ReadFileToBlock(&a, GMEM_ZEROINIT, path.c_str()), length);
    EXPECT_EQ(a.inUse, 1);
    DWORD size = BlockSize(a);
    ASSERT_GE(size, length < 256 ? 256 : length);
    EXPECT_EQ(Bytes(a.data, 0, length), bytes);
    EXPECT_EQ(Bytes(a.data, length, size), Zeros(size - length));
  }
}

TEST_F(ReadToBlockTest, EmptyFileLeavesAZeroBlockInUse) {
  std::string path = Path("empty");
  WriteFixture(path, "");
  EXPECT_EQ(ReadFileToBlock(&a, GMEM_ZEROINIT, path.c_str()), 0u);
  EXPECT_EQ(a.inUse, 1);
  ASSERT_GE(BlockSize(a), 256u);
  EXPECT_EQ(Bytes(a.data, 0, 256), Zeros(256));
  EXPECT_EQ(BlockFree(&a), 1);
}

TEST_F(ReadToBlockTest, FileThatCannotBeOpenedLeavesNoBlock) {
  WriteFixture(Path("held"), "busy");
  CreateDirectoryA(Path("folder").c_str(), nullptr);
  FileHolder holder;
  ASSERT_TRUE(HoldOpenElsewhere(Path("held"), &holder));
  for (const char* name : {"missing", "held", "folder"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(BlockAlloc(&a, GMEM_ZEROINIT, 4096), 1);
    EXPECT_EQ(ReadFileToBlock(&a, GMEM_ZEROINIT, Path(name).c_str()), 0u);
    EXPECT_EQ(a.inUse, 0);
  }
  Release(&holder);
}

// What the blocks rely on from the platform, the same on both targets.
TEST(GlobalMemoryTest, FreeOfAHandleNoLongerLiveReturnsIt) {
  for (UINT flags : {static_cast<UINT>(GMEM_FIXED), static_cast<UINT>(GMEM_MOVEABLE)}) {
    SCOPED_TRACE(flags);
    HGLOBAL object = GlobalAlloc(flags, 64);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(GlobalFree(object), nullptr);
    EXPECT_EQ(GlobalFree(object), object);
  }
}

TEST(GlobalMemoryTest, OnlyMoveableObjectsCountLocks) {
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 64);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(GlobalLock(fixed), fixed);  // a fixed object's handle is its address
  EXPECT_NE(GlobalUnlock(fixed), FALSE);
  EXPECT_NE(GlobalUnlock(fixed), FALSE);
  EXPECT_EQ(GlobalFree(fixed), nullptr);

  HGLOBAL moveable = GlobalAlloc(GMEM_MOVEABLE, 64);
  ASSERT_NE(moveable, nullptr);
  void* bytes = GlobalLock(moveable);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(GlobalLock(moveable), bytes);
  EXPECT_NE(GlobalUnlock(moveable), FALSE);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GlobalUnlock(moveable), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(GlobalUnlock(moveable), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
  EXPECT_EQ(GlobalFree(moveable), nullptr);
}

enum class Kind { Fixed, Moveable, Locked, Discarded };

// 16 bytes of 'a' (none for a discarded object); a locked one keeps one lock.
HGLOBAL MakeObject(Kind kind) {
  if (kind == Kind::Discarded) return GlobalAlloc(GMEM_MOVEABLE, 0);
  HGLOBAL object = GlobalAlloc(kind == Kind::Fixed ? GMEM_FIXED : GMEM_MOVEABLE, 16);
  if (!object) return nullptr;
  memset(GlobalLock(object), 'a', 16);
  if (kind != Kind::Locked) GlobalUnlock(object);
  return object;
}

enum class Outcome { Refused, Same, New };

struct ReallocCase {
  const char* what;
  Kind kind;
  UINT flags;
  SIZE_T size;
  Outcome outcome;
  DWORD error;  // 0: not looked at
  SIZE_T sizeAfter;
  bool lockable;
  bool moveableAfter;
};

// GMEM_MODIFY changes the kind alone (fixed to moveable with
// GMEM_MOVEABLE), never the size; GMEM_DISCARDABLE asks for nothing else;
// only a moveable object that is not locked goes to 0 bytes, and only with
// GMEM_MOVEABLE, which discards it.
TEST(GlobalMemoryTest, ReallocationRules) {
  const UINT modify = GMEM_MODIFY, moveable = GMEM_MOVEABLE, discardable = GMEM_DISCARDABLE;
  const SIZE_T big = 1 << 20;
  const ReallocCase cases[] = {
      {"fixed, modified", Kind::Fixed, modify, 64, Outcome::Same, 0, 16, true, false},
      {"fixed made moveable", Kind::Fixed, modify | moveable, 8, Outcome::New, 0, 16, true, true},
      {"fixed, discardable", Kind::Fixed, discardable, 8, Outcome::Refused, ERROR_INVALID_PARAMETER, 16, true, false},
      {"fixed, moveable and discardable", Kind::Fixed, moveable | discardable, 8, Outcome::Refused,
       ERROR_INVALID_PARAMETER, 16, true, false},
      {"fixed to nothing", Kind::Fixed, 0, 0, Outcome::Same, 0, 0, true, false},
      {"moveable to nothing in place", Kind::Moveable, 0, 0, Outcome::Refused, ERROR_INVALID_PARAMETER, 16, true, true},
      {"moveable discarded", Kind::Moveable, moveable, 0, Outcome::Same, 0, 0, false, true},
      {"moveable, modified", Kind::Moveable, modify | moveable, 0, Outcome::Same, 0, 16, true, true},
      {"moveable, modified discardable", Kind::Moveable, modify | discardable, 8, Outcome::Same, 0, 16, true, true},
      {"moveable, discardable", Kind::Moveable, discardable, 8, Outcome::Refused, ERROR_INVALID_PARAMETER, 16, true, true},
      {"moveable grown", Kind::Moveable, 0, big, Outcome::Same, 0, big, true, true},
      {"locked to nothing", Kind::Locked, 0, 0, Outcome::Refused, 0, 16, true, true},
      {"locked to nothing, may move", Kind::Locked, moveable, 0, Outcome::Refused, 0, 16, true, true},
      {"locked grown, may move", Kind::Locked, moveable, big, Outcome::Same, 0, big, true, true},
      {"locked grown where it lies", Kind::Locked, 0, big, Outcome::Refused, ERROR_NOT_ENOUGH_MEMORY, 16, true, true},
      {"locked, modified", Kind::Locked, modify, 8, Outcome::Same, 0, 16, true, true},
      {"discarded to nothing in place", Kind::Discarded, 0, 0, Outcome::Refused, ERROR_INVALID_PARAMETER, 0, false, true},
      {"discarded stays so", Kind::Discarded, moveable, 0, Outcome::Same, 0, 0, false, true},
      {"discarded given bytes", Kind::Discarded, 0, 8, Outcome::Same, 0, 8, true, true},
      {"discarded, modified", Kind::Discarded, modify | moveable, 8, Outcome::Same, 0, 0, false, true},
      {"discarded, discardable", Kind::Discarded, discardable, 8, Outcome::Refused, ERROR_INVALID_PARAMETER, 0, false, true},
  };
  for (const ReallocCase& c : cases) {
    SCOPED_TRACE(c.what);
    HGLOBAL object = MakeObject(c.kind);
    ASSERT_NE(object, nullptr);
    SetLastError(0xDEAD);
    HGLOBAL result = GlobalReAlloc(object, c.size, c.flags);
    if (c.error) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(result == nullptr, c.outcome == Outcome::Refused);
    if (result) {
      EXPECT_EQ(result == object, c.outcome == Outcome::Same);
    }
    HGLOBAL now = result ? result : object;
    EXPECT_EQ(GlobalSize(now), c.sizeAfter);
    char* bytes = static_cast<char*>(GlobalLock(now));
    EXPECT_EQ(bytes != nullptr, c.lockable);
    if (bytes) {
      EXPECT_EQ(bytes != now, c.moveableAfter);
      if (c.kind != Kind::Discarded) {
        EXPECT_EQ(bytes[0], 'a');
      }
      GlobalUnlock(now);
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISCARDED));
    }
    EXPECT_EQ(GlobalFree(now), nullptr);
  }
}

TEST(GlobalMemoryTest, ZeroByteObjects) {
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 0);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(GlobalSize(fixed), 1u);
  EXPECT_EQ(GlobalLock(fixed), fixed);
  EXPECT_EQ(GlobalFree(fixed), nullptr);
  // A moveable object of no bytes is born discarded.
  HGLOBAL moveable = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(moveable, nullptr);
  EXPECT_EQ(GlobalSize(moveable), 0u);
  EXPECT_EQ(GlobalLock(moveable), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISCARDED));
  EXPECT_FALSE(GlobalUnlock(moveable));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
  EXPECT_EQ(GlobalReAlloc(moveable, 10, 0), moveable);
  EXPECT_EQ(GlobalSize(moveable), 10u);
  EXPECT_NE(GlobalLock(moveable), nullptr);
  GlobalUnlock(moveable);
  EXPECT_EQ(GlobalFree(moveable), nullptr);
}

TEST(GlobalMemoryTest, LockCountStopsAt255) {
  HGLOBAL object = GlobalAlloc(GMEM_MOVEABLE, 16);
  ASSERT_NE(object, nullptr);
  for (int i = 0; i < 300; ++i) ASSERT_NE(GlobalLock(object), nullptr);
  int stillLocked = 0;
  while (GlobalUnlock(object) && stillLocked < 1000) ++stillLocked;
  EXPECT_EQ(stillLocked, 254);  // the 255th unlock is the last
  EXPECT_EQ(GlobalFree(object), nullptr);
}

// What is no moveable object's handle is taken for a fixed block: its
// unlock succeeds, and a moveable object's bytes are not its handle.
TEST(GlobalMemoryTest, UnlockOfWhatIsNoMoveableObjectSucceeds) {
  std::string heap(64, 'h');
  EXPECT_TRUE(GlobalUnlock(&heap[0]));
  HGLOBAL moveable = GlobalAlloc(GMEM_MOVEABLE, 16);
  ASSERT_NE(moveable, nullptr);
  void* bytes = GlobalLock(moveable);
  ASSERT_NE(bytes, nullptr);
  EXPECT_TRUE(GlobalUnlock(bytes));
  SetLastError(0xDEAD);
  EXPECT_FALSE(GlobalUnlock(moveable));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));  // its one lock went now
  EXPECT_EQ(GlobalFree(moveable), nullptr);
  EXPECT_FALSE(GlobalUnlock(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Moveable objects take handles from a table of 65,536; fixed ones none.
TEST(GlobalMemoryTest, MoveableObjectsRunOutOfHandles) {
  std::vector<HGLOBAL> handles;
  DWORD error = ERROR_SUCCESS;
  for (int i = 0; i < 70000; ++i) {
    HGLOBAL object = GlobalAlloc(GMEM_MOVEABLE, 1);
    if (!object) {
      error = GetLastError();
      break;
    }
    handles.push_back(object);
  }
  EXPECT_LE(handles.size(), 65536u);
  EXPECT_GT(handles.size(), 65000u);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 0), nullptr);
  HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 16);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(GlobalReAlloc(fixed, 0, GMEM_MODIFY | GMEM_MOVEABLE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(GlobalFree(fixed), nullptr);
  ASSERT_FALSE(handles.empty());
  EXPECT_EQ(GlobalFree(handles.back()), nullptr);
  handles.pop_back();
  HGLOBAL again = GlobalAlloc(GMEM_MOVEABLE, 1);
  EXPECT_NE(again, nullptr);
  if (again) handles.push_back(again);
  for (HGLOBAL object : handles) EXPECT_EQ(GlobalFree(object), nullptr);
}

}  // namespace
