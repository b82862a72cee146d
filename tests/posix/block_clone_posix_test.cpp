// Large targets on file systems that share blocks between files (btrfs,
// XFS made with reflink): the new file takes the old one's unchanged whole
// blocks, and comes out byte for byte as the copy makes it on a file system
// that shares none; a twin that shared the old file's blocks before the run
// is left as it was; a clone the file system refuses is copied instead.
#include "app/patch_run.h"
#include "app/replace_line.h"
#include "win32_over_posix/tests/system_call_faults.h"
#include "tests/posix/loop_mount.h"
#include "tests/posix/posix_support.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const long long kBlock = 4096;

// The bytes of `path` that lie in blocks it shares with another file; -1
// when the file system cannot tell.
long long SharedBytes(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const unsigned kExtents = 256;
  std::vector<char> buffer(sizeof(struct fiemap) + kExtents * sizeof(struct fiemap_extent));
  long long shared = 0;
  for (__u64 start = 0;;) {
    struct fiemap* map = reinterpret_cast<struct fiemap*>(buffer.data());
    memset(map, 0, buffer.size());
    map->fm_start = start;
    map->fm_length = ~0ull - start;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kExtents;
    if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
      shared = -1;
      break;
    }
    bool last = map->fm_mapped_extents == 0;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
      const struct fiemap_extent& extent = map->fm_extents[i];
      if (extent.fe_flags & FIEMAP_EXTENT_SHARED) shared += extent.fe_length;
      start = extent.fe_logical + extent.fe_length;
      last = last || (extent.fe_flags & FIEMAP_EXTENT_LAST);
    }
    if (last) break;
  }
  close(fd);
  return shared;
}

// A target of a little over 6 MiB, large enough to stay in its file.
struct Target {
  std::vector<std::string> lines;
  std::string bytes;
};

Target MakeTarget() {
  Target target;
  while (target.bytes.size() < 6u << 20) {
    std::string line = "line " + std::to_string(target.lines.size() + 1) + " of a large file\r\n";
    target.lines.push_back(line);
    target.bytes += line;
  }
  return target;
}

// Where line `number` (from 1) starts.
long long LineStart(const Target& target, size_t number) {
  long long at = 0;
  for (size_t i = 0; i + 1 < number; ++i) at += static_cast<long long>(target.lines[i].size());
  return at;
}

// The same bytes as line `number`, but other ones, without CR LF.
std::string SameLength(const Target& target, size_t number) {
  return std::string(target.lines[number - 1].size() - 2, 'S');
}

std::string PatchLine(size_t number, const std::string& text) {
  return "big.c(" + std::to_string(number) + "): " + text + "\r\n";
}

// Runs the tool on the Listing in `dir`, whose target is `big.c`.
void RunIn(const std::string& dir) {
  char previous[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
  PatchRunAt((dir + "/patchrun").c_str(), (dir + "/hits.txt").c_str());
  SetCurrentDirectoryA(previous);
}

struct CloneCase {
  const char* name;
  std::string listing;
  long long sharedAtLeast;  // of the new file, where blocks are shared
  long long sharedAtMost;
};

std::vector<CloneCase> Cases(const Target& target) {
  size_t lines = target.lines.size(), middle = lines / 2;
  long long size = static_cast<long long>(target.bytes.size());
  long long middleStart = LineStart(target, middle), lastStart = LineStart(target, lines);
  return {
      {"one line in the middle, same length", PatchLine(middle, SameLength(target, middle)),
       size - 3 * kBlock, size},
      {"one line in the middle, longer", PatchLine(middle, "a longer line than it was before"),
       middleStart - kBlock, middleStart},
      {"three lines of the same length, out of order",
       PatchLine(lines * 9 / 10, SameLength(target, lines * 9 / 10)) +
           PatchLine(lines / 10, SameLength(target, lines / 10)) +
           PatchLine(middle, SameLength(target, middle)),
       size - 7 * kBlock, size},
      {"the first line, longer: no block lies alike", PatchLine(1, "a longer first line"), 0, 0},
      {"the last line, and one more behind it",
       PatchLine(lines, SameLength(target, lines)) + PatchLine(lines + 5, "added"),
       lastStart - kBlock, lastStart},
  };
}

// The case run on the file system of `mount`, beside the same run in a
// folder of the tests' own file system: the same bytes, and a twin that
// shared the old file's blocks unchanged. Its new file's shared bytes.
long long RunBoth(const std::string& kind, const std::string& mounted, const std::string& plain,
                  const Target& target, const CloneCase& each) {
  for (const std::string& dir : {mounted, plain}) {
    WriteFixture(dir + "/big.c", target.bytes);
    WriteFixture(dir + "/hits.txt", each.listing);
  }
  std::string reflink = kind == "xfs-noreflink" ? "--reflink=never" : "--reflink=always";
  EXPECT_TRUE(RunQuietly({"cp", reflink, mounted + "/big.c", mounted + "/twin.c"}));
  RunIn(mounted);
  RunIn(plain);
  EXPECT_TRUE(ReadFixture(mounted + "/big.c") == ReadFixture(plain + "/big.c"));
  EXPECT_NE(ReadFixture(plain + "/big.c"), target.bytes);
  EXPECT_EQ(ReadFixture(mounted + "/res_hits.txt"), ReadFixture(plain + "/res_hits.txt"));
  EXPECT_TRUE(ReadFixture(mounted + "/twin.c") == target.bytes);
  long long shared = SharedBytes(mounted + "/big.c");
  unlink((mounted + "/twin.c").c_str());
  EXPECT_EQ(NamesIn(mounted), NamesIn(plain)) << "a temporary file stayed";
  for (const std::string& dir : {mounted, plain}) unlink((dir + "/res_hits.txt").c_str());
  return shared;
}

struct BlockCloneTest : testing::Test {
  std::string dir = PosixPath(MakeScratchDirectory());
  LoopMount mount;
  std::string plain = dir + "/plain";

  void SetUp() override { mkdir(plain.c_str(), 0755); }
  void TearDown() override {
    RestoreSystemCalls();
    Unmount(&mount);
  }
  // A folder on a file system of `kind` mounted; "" and why not when it
  // cannot be here.
  std::string Mount(const std::string& kind, std::string* why) {
    Unmount(&mount);
    *why = MountLoop(kind, dir, &mount);
    if (!why->empty()) return "";
    mkdir((mount.point + "/run").c_str(), 0755);
    return mount.point + "/run";
  }
};

TEST_F(BlockCloneTest, SharedBlocksGiveTheCopysBytes) {
  CodePage page(932);
  Target target = MakeTarget();
  std::vector<CloneCase> cases = Cases(target);
  for (const char* kind : {"btrfs", "xfs", "xfs-noreflink"}) {
    std::string why, mounted = Mount(kind, &why);
    if (mounted.empty()) GTEST_SKIP() << why;
    bool shares = std::string(kind) != "xfs-noreflink";
    for (const CloneCase& each : cases) {
      SCOPED_TRACE(std::string(kind) + ": " + each.name);
      long long shared = RunBoth(kind, mounted, plain, target, each);
      EXPECT_GE(shared, shares ? each.sharedAtLeast : 0);
      EXPECT_LE(shared, shares ? each.sharedAtMost : 0);
    }
  }
}

// A refusal, at the first clone or a later one, has the rest copied, and
// no clone is tried after it.
TEST_F(BlockCloneTest, RefusedCloneIsCopied) {
  Target target = MakeTarget();
  CloneCase three = Cases(target)[2];
  std::string why, mounted = Mount("btrfs", &why);
  if (mounted.empty()) GTEST_SKIP() << why;
  struct Refusal {
    int nth;
    int error;
  };
  for (Refusal refusal : {Refusal{1, EOPNOTSUPP}, Refusal{2, EINVAL}, Refusal{3, EXDEV}}) {
    SCOPED_TRACE("refused at clone " + std::to_string(refusal.nth));
    RestoreSystemCalls();
    FailSystemCall(SystemCall::Ficlonerange, refusal.nth, refusal.error);
    long long shared = RunBoth("btrfs", mounted, plain, target, three);
    EXPECT_EQ(SystemCallCount(SystemCall::Ficlonerange), refusal.nth);
    EXPECT_LT(shared, three.sharedAtLeast);
    EXPECT_EQ(shared > 0, refusal.nth > 1);
  }
}

}  // namespace
