// The gathering's tables of names and file identities: open addressing
// stays fast only while each table is at most half full, and a table grown
// must carry this gathering's slots alone (a slot of an earlier one is
// free, whatever it still holds).
#include "app/gathering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const GatheringLimits kRoomy = {100000, 100000, 0xFFFFFFFFu, 1u << 20, 512};

// Names "n0.c", "n1.c", ... laid out as a Listing would hold them.
struct Names {
  std::string bytes;
  std::vector<DWORD> at;
  explicit Names(int count) {
    for (int i = 0; i < count; ++i) {
      at.push_back(static_cast<DWORD>(bytes.size()));
      bytes += "n" + std::to_string(i) + ".c\n";
    }
  }
  const char* Name(int i) const { return bytes.data() + at[i]; }
  DWORD Length(int i) const {
    return static_cast<DWORD>(bytes.find('\n', at[i]) - at[i]);
  }
};

FileStamp StampOf(DWORD file) {
  FileStamp stamp = {};
  stamp.volume = 7;
  stamp.indexLow = file;
  return stamp;
}

// Name `name` gathered for file `file`, as a run gathers a PatchLine.
DWORD Gather(Gathering* gathering, const Names& names, int name, DWORD file) {
  static PatchLine line;
  line.name = names.Name(name);
  line.nameLength = names.Length(name);
  line.lineNumber = 1;
  line.text[0] = 'x';
  line.listed = nullptr;
  EXPECT_TRUE(RoomForLine(gathering, 1, false));
  FileStamp stamp = StampOf(file);
  DWORD target = TakeTargetOf(gathering, &stamp, line.name, line.nameLength);
  AddEdit(gathering, target, &line, 1, 0);
  return target;
}

// 1,000 names of 800 files (one name in five a second name of an earlier
// file):
// after each, both tables are at most half full, and every name and file
// gathered so far is found where it was put.
TEST(GatheringTest, TablesStayAtMostHalfFull) {
  const int kNames = 1000;
  Names names(kNames);
  Gathering gathering;
  StartGathering(&gathering, reinterpret_cast<const BYTE*>(names.bytes.data()), kRoomy);
  std::vector<DWORD> targetOf;
  for (int i = 0; i < kNames; ++i) {
    DWORD file = i % 5 == 4 ? static_cast<DWORD>(i / 5 * 3) : static_cast<DWORD>(i - i / 5);
    DWORD target = Gather(&gathering, names, i, file);
    targetOf.push_back(target);
    ASSERT_LE(2 * gathering.nameCount, gathering.nameSlots) << "after name " << i;
    ASSERT_LE(2 * gathering.targets.count, gathering.fileSlots) << "after name " << i;
  }
  EXPECT_EQ(gathering.nameCount, static_cast<DWORD>(kNames));
  EXPECT_EQ(gathering.targets.count, 800u);
  for (int i = 0; i < kNames; ++i)
    ASSERT_EQ(KnownTarget(&gathering, names.Name(i), names.Length(i)), targetOf[i]) << i;
  ReleaseGathering(&gathering);
}

// A gathering of a few files, emptied; the next gathers more than the
// tables held, so they grow over the first one's stale slots. Every file of
// the second is one target, found by its identity and by its second name.
TEST(GatheringTest, GrownTablesLeaveEarlierGatheringsOut) {
  Names names(200);
  for (int early : {3, 6, 9, 12, 15}) {
    SCOPED_TRACE(std::to_string(early) + " files first");
    Gathering gathering;
    StartGathering(&gathering, reinterpret_cast<const BYTE*>(names.bytes.data()), kRoomy);
    for (int i = 0; i < early; ++i) Gather(&gathering, names, i, 1000 + i);
    EmptyGathering(&gathering);
    const int kLater = 70;
    std::vector<DWORD> targetOf;
    for (int i = 0; i < kLater; ++i) targetOf.push_back(Gather(&gathering, names, 50 + i, i));
    for (int i = 0; i < kLater; ++i) {
      FileStamp stamp = StampOf(i);
      EXPECT_TRUE(IsKnownFile(&gathering, &stamp)) << i;
      EXPECT_EQ(Gather(&gathering, names, 130 + i, i), targetOf[i]) << i;
    }
    EXPECT_EQ(gathering.targets.count, static_cast<DWORD>(kLater));
    for (int i = 0; i < early; ++i)
      EXPECT_EQ(KnownTarget(&gathering, names.Name(i), names.Length(i)), kNoTarget) << i;
    ReleaseGathering(&gathering);
  }
}

}  // namespace
