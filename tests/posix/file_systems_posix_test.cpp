// Runs on file systems of their own, mounted in the test's scratch folder
// and unmounted whatever the outcome: a FUSE mount (bindfs), whose flush of
// the whole file system reaches no daemon and which renames over an open
// file in two steps; loop-mounted btrfs and XFS, where blocks are shared
// and an overwrite may need new ones; and the inode flags and XFS
// attributes a replacement keeps. Each test says why it skips where the
// machine has no such mount (root, /dev/fuse, loop devices, the tools that
// scripts/deps.sh installs).
#include "app/patch_run.h"
#include "win32_over_posix/tests/system_call_faults.h"
#include "tests/posix/posix_support.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

bool Shell(const std::string& command) { return system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool HaveTool(const char* name) {
  return Shell(std::string("PATH=$PATH:/usr/sbin:/sbin command -v ") + name);
}

// A file system mounted at `point` until the end of the test; `missing`
// says why there is none. A FUSE mount's daemon is the test's child.
struct Mount {
  std::string point, image, missing;
  bool fuse = false;
  pid_t daemon = -1;
  Mount() = default;
  Mount(const Mount&) = delete;
  ~Mount() {
    if (missing.empty() && !point.empty() &&
        !Shell((fuse ? "fusermount -u '" : "umount '") + point + "'"))
      Shell("umount -l '" + point + "'");
    if (!image.empty()) unlink(image.c_str());
    if (daemon > 0) {
      kill(daemon, SIGTERM);
      waitpid(daemon, nullptr, 0);
    }
  }
};

bool IsFuseMount(const std::string& point) {
  struct statfs info;
  return statfs(point.c_str(), &info) == 0 && info.f_type == FUSE_SUPER_MAGIC;
}

// bindfs in the foreground, as a child that the kernel ends with the test
// however the test ends: no daemon outlives it to hold its mount (the
// test's own mount namespace then goes, mounts and all). Whether it mounted
// within ten seconds.
bool StartBindfs(const std::string& back, const std::string& point, Mount* mount) {
  pid_t parent = getpid();
  mount->daemon = fork();
  if (mount->daemon == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("bindfs", "bindfs", "-f", back.c_str(), point.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int wait = 0; mount->daemon > 0 && wait < 1000; ++wait) {
    if (IsFuseMount(point)) return true;
    if (waitpid(mount->daemon, nullptr, WNOHANG) == mount->daemon) mount->daemon = -1;
    usleep(10000);
  }
  return false;
}

// `back` seen through bindfs at `point`.
void MountBindfs(const std::string& back, const std::string& point, Mount* mount) {
  mount->fuse = true;
  int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fuse < 0) {
    mount->missing = "no /dev/fuse to use here";
    return;
  }
  close(fuse);
  if (!HaveTool("bindfs")) {
    mount->missing = "no bindfs (scripts/deps.sh installs it)";
    return;
  }
  mkdir(point.c_str(), 0755);
  mount->point = point;
  if (!StartBindfs(back, point, mount)) mount->missing = "bindfs could not mount here";
}

// A file system in memory at `point`.
void MountTmpfs(const std::string& point, Mount* mount) {
  if (geteuid() != 0) {
    mount->missing = "mounts need root";
    return;
  }
  mkdir(point.c_str(), 0755);
  mount->point = point;
  if (!Shell("mount -t tmpfs none '" + point + "'")) mount->missing = "could not mount tmpfs here";
}

// A new 300 MB file system made by `maker` ("mkfs.btrfs -q") in an image
// beside `point`, loop-mounted there.
void MountLoop(const char* maker, const std::string& point, Mount* mount) {
  std::string tool(maker, strcspn(maker, " "));
  if (geteuid() != 0) {
    mount->missing = "loop mounts need root";
    return;
  }
  if (access("/dev/loop-control", F_OK) != 0) {
    mount->missing = "no loop devices here";
    return;
  }
  if (!HaveTool(tool.c_str())) {
    mount->missing = "no " + tool + " (scripts/deps.sh installs it)";
    return;
  }
  mount->image = point + ".img";
  mkdir(point.c_str(), 0755);
  mount->point = point;
  std::string made = "truncate -s 300M '" + mount->image + "' && PATH=$PATH:/usr/sbin:/sbin " +
                     maker + " '" + mount->image + "'";
  if (!Shell(made) || !Shell("mount -o loop '" + mount->image + "' '" + point + "'")) {
    unlink(mount->image.c_str());
    mount->missing = "could not loop-mount " + tool + " here";
  }
}

// The calls that make new contents durable and move them, in order, each
// with the path it reached.
struct Recorded {
  enum Kind { Fsync, Syncfs, Rename } kind;
  std::string path, other;
};
std::vector<Recorded> recorded;
SystemCallTable ownCalls;

std::string PathOf(int fd) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = readlink(link, path, sizeof path - 1);
  return length < 0 ? "" : std::string(path, static_cast<size_t>(length));
}
int RecordFsync(int fd) {
  recorded.push_back({Recorded::Fsync, PathOf(fd), ""});
  return ownCalls.fsync(fd);
}
int RecordSyncfs(int fd) {
  recorded.push_back({Recorded::Syncfs, PathOf(fd), ""});
  return ownCalls.syncfs(fd);
}
int RecordRename(const char* from, const char* to) {
  recorded.push_back({Recorded::Rename, from, to});
  return ownCalls.rename(from, to);
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Lines "line N" of a file `lines` long.
std::string Numbered(int lines) {
  std::string text;
  for (int n = 1; n <= lines; ++n) text += "line " + std::to_string(n) + "\n";
  return text;
}

struct FileSystemsPosixTest : testing::Test {
  std::string dir = PosixPath(MakeScratchDirectory());
  std::string Path(const std::string& name) { return dir + "/" + name; }
  void TearDown() override { RestoreSystemCalls(); }

  // The Listing `listing` written to `folder`/hits.txt and run, with the
  // flushes and renames recorded when `record` says so.
  void Run(const std::string& folder, const std::string& listing, bool record) {
    WriteFixture(folder + "/hits.txt", listing);
    char previous[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
    recorded.clear();
    ownCalls = systemCalls;
    if (record) {
      systemCalls.fsync = RecordFsync;
      systemCalls.syncfs = RecordSyncfs;
      systemCalls.rename = RecordRename;
    }
    PatchRunAt(Path("patchrun").c_str(), (folder + "/hits.txt").c_str());
    systemCalls.fsync = ownCalls.fsync;
    systemCalls.syncfs = ownCalls.syncfs;
    systemCalls.rename = ownCalls.rename;
    SetCurrentDirectoryA(previous);
  }
};

// The names that entries were moved to, from an inotify descriptor
// watching a folder for them.
std::set<std::string> MovedInto(int watch) {
  std::set<std::string> names;
  char events[65536];
  for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + got;) {
      const inotify_event* event = reinterpret_cast<const inotify_event*>(at);
      if (event->len) names.insert(event->name);
      at += sizeof *event + event->len;
    }
  }
  return names;
}

// On a FUSE mount every new file is flushed through its own descriptor
// before its rename (a flush of the whole file system would write nothing),
// no target is ever moved aside to ".fuse_hidden..." (its hold ends before
// the rename), and the results are those of the same run on the disk
// beneath.
TEST_F(FileSystemsPosixTest, FuseMountFlushesEveryNewFileByItself) {
  std::string back = Path("back"), plain = Path("plain");
  ASSERT_EQ(mkdir(back.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(plain.c_str(), 0755), 0);
  Mount mount;
  MountBindfs(back, Path("mnt"), &mount);
  if (!mount.missing.empty()) GTEST_SKIP() << mount.missing;
  const int kTargets = 20;
  std::string listing;
  for (int n = 1; n <= kTargets; ++n) {
    std::string name = "f" + std::to_string(n) + ".c";
    WriteFixture(back + "/" + name, Numbered(3));
    WriteFixture(plain + "/" + name, Numbered(3));
    listing += name + "(2): TWO " + std::to_string(n) + "\r\n";
  }
  listing += "f1.c(3): THREE\r\n";
  Run(plain, listing, false);
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, back.c_str(), IN_MOVED_TO), 0);
  Run(mount.point, listing, true);
  std::set<std::string> moved = MovedInto(watch);
  close(watch);

  std::set<std::string> flushed;
  int renames = 0;
  for (const Recorded& call : recorded) {
    EXPECT_NE(call.kind, Recorded::Syncfs) << "a flush that reaches no daemon: " << call.path;
    if (call.kind == Recorded::Fsync) flushed.insert(BaseName(call.path));
    if (call.kind != Recorded::Rename) continue;
    ++renames;
    EXPECT_TRUE(flushed.count(BaseName(call.path))) << "renamed unflushed: " << call.other;
  }
  EXPECT_EQ(renames, kTargets);
  for (const std::string& name : moved)
    EXPECT_NE(name.rfind(".fuse_hidden", 0), 0u) << "a target was moved aside: " << name;
  EXPECT_EQ(NamesIn(back), NamesIn(plain));
  for (const std::string& name : NamesIn(plain))
    EXPECT_EQ(ReadFixture(back + "/" + name), ReadFixture(plain + "/" + name)) << name;
}

// A FUSE mount put over a folder between two passes of a run, where the
// first pass found a file system in memory: the second pass's new files
// get the FUSE mount's flush, each through its own descriptor.
TEST_F(FileSystemsPosixTest, FlushFollowsAMountMadeBetweenPasses) {
  std::string back = Path("back"), folder = Path("over");
  ASSERT_EQ(mkdir(back.c_str(), 0755), 0);
  Mount memory, fuse;
  MountTmpfs(folder, &memory);
  if (!memory.missing.empty()) GTEST_SKIP() << memory.missing;
  std::string listing = "a.c(1): X\r\nb.c(1): X\r\n";
  for (const std::string& place : {folder, back}) {
    WriteFixture(place + "/a.c", Numbered(2));
    WriteFixture(place + "/b.c", Numbered(2));
  }
  Run(folder, listing, true);
  for (const Recorded& call : recorded) {
    bool own = call.path.find("/~pr") != std::string::npos;
    EXPECT_FALSE(own && call.kind == Recorded::Fsync) << "flushed in memory: " << call.path;
  }
  // FUSE mounts only over an empty folder.
  ASSERT_TRUE(Shell("rm -rf '" + folder + "'/*"));
  MountBindfs(back, folder, &fuse);
  if (!fuse.missing.empty()) GTEST_SKIP() << fuse.missing;
  Run(folder, listing, true);
  std::set<std::string> flushed;
  int renames = 0;
  for (const Recorded& call : recorded) {
    EXPECT_NE(call.kind, Recorded::Syncfs) << "a flush that reaches no daemon: " << call.path;
    if (call.kind == Recorded::Fsync) flushed.insert(BaseName(call.path));
    if (call.kind != Recorded::Rename) continue;
    ++renames;
    EXPECT_TRUE(flushed.count(BaseName(call.path))) << "renamed unflushed: " << call.other;
  }
  EXPECT_EQ(renames, 2);
  EXPECT_EQ(ReadFixture(back + "/a.c"), "X\r\nline 2\n");
}

// btrfs subvolumes have a device and an f_fsid each, but one flush of the
// file system writes them all: one for the new files, one for their three
// folders after the moves.
TEST_F(FileSystemsPosixTest, BtrfsSubvolumesShareOneFlush) {
  Mount mount;
  MountLoop("mkfs.btrfs -q", Path("btrfs"), &mount);
  if (!mount.missing.empty()) GTEST_SKIP() << mount.missing;
  std::string listing;
  for (const char* volume : {"one", "two"}) {
    std::string created = "PATH=$PATH:/usr/sbin:/sbin btrfs subvolume create '" + mount.point + "/" + volume + "'";
    ASSERT_TRUE(Shell(created));
    WriteFixture(mount.point + "/" + volume + "/a.c", Numbered(2));
    listing += std::string(volume) + "/a.c(1): X\r\n";
  }
  WriteFixture(mount.point + "/a.c", Numbered(2));
  listing += "a.c(1): X\r\n";
  Run(mount.point, listing, true);
  int syncfs = 0;
  for (const Recorded& call : recorded) {
    syncfs += call.kind == Recorded::Syncfs;
    bool subvolume = call.path == mount.point + "/one" || call.path == mount.point + "/two";
    EXPECT_FALSE(call.kind == Recorded::Fsync && subvolume) << call.path;
  }
  EXPECT_EQ(syncfs, 2);
  for (const char* name : {"one/a.c", "two/a.c", "a.c"})
    EXPECT_EQ(ReadFixture(mount.point + "/" + name), "X\r\nline 2\n") << name;
}

// FICLONERANGE refused, as on a file system that shares no blocks: the
// rewrite in place must then write every byte itself.
int RefuseClones(int, const struct file_clone_range*) {
  errno = EOPNOTSUPP;
  return -1;
}

// A hard-linked target, rewritten in place, on a disk with room for its new
// copy beside it but not for a second: on btrfs every overwrite takes new
// blocks, and on XFS so does every block shared with a reflink twin. With
// the new copy's blocks cloned into it, the target gets its edits; where
// the file system may not clone, the run refuses before a byte changes.
// Either way no temporary file is left and the ResultLog tells the truth.
TEST_F(FileSystemsPosixTest, NearlyFullDiskRewritesAHardLinkedTargetWholeOrNotAtAll) {
  struct Case {
    const char* maker;
    bool twin;           // a reflink copy shares the target's blocks
    bool clonesRefused;
  } cases[] = {
      {"mkfs.btrfs -q", false, false},
      {"mkfs.btrfs -q", false, true},
      {"mkfs.xfs -q -m reflink=1", true, false},
      {"mkfs.xfs -q -m reflink=1", true, true},
  };
  // 40 MB of lines of 40 bytes; the last is edited, and the first.
  const int kLines = 1000000;
  std::string old;
  for (int n = 1; n <= kLines; ++n) {
    std::string line = "line " + std::to_string(n) + " ";
    old += line + std::string(39 - line.size(), 'x') + "\n";
  }
  std::string edited = "FIRST\r\n" + old.substr(40, old.size() - 80) + "LAST\r\n";
  int run = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.maker) + (test.twin ? ", with a reflink twin" : "") +
                 (test.clonesRefused ? ", clones refused" : ""));
    Mount mount;
    MountLoop(test.maker, Path("fs" + std::to_string(++run)), &mount);
    if (!mount.missing.empty()) GTEST_SKIP() << mount.missing;
    std::string target = mount.point + "/t.c", link = mount.point + "/t2.c";
    WriteFixture(target, old);
    ASSERT_EQ(::link(target.c_str(), link.c_str()), 0);
    if (test.twin) {
      ASSERT_TRUE(Shell("cp --reflink=always '" + target + "' '" + mount.point + "/twin.c'"));
    }
    // Room for the new copy and half as much again.
    ASSERT_TRUE(Shell("sync -f '" + target + "'"));
    struct statvfs space;
    ASSERT_EQ(statvfs(mount.point.c_str(), &space), 0);
    long long room = static_cast<long long>(space.f_bavail) * space.f_frsize;
    long long fill = room - static_cast<long long>(old.size()) * 3 / 2;
    ASSERT_GT(fill, 0);
    ASSERT_TRUE(Shell("fallocate -l " + std::to_string(fill) + " '" + mount.point + "/fill'"));
    ASSERT_TRUE(Shell("sync -f '" + target + "'"));
    if (test.clonesRefused) systemCalls.ficlonerange = RefuseClones;
    Run(mount.point, "t.c(1): FIRST\r\nt.c(" + std::to_string(kLines) + "): LAST\r\n", false);
    RestoreSystemCalls();
    std::string now = ReadFixture(target), log = ReadFixture(mount.point + "/res_hits.txt");
    if (test.clonesRefused) {
      EXPECT_TRUE(now == old) << "the target changed";
      EXPECT_EQ(log, "Completed.\r\n");
    } else {
      EXPECT_TRUE(now == edited) << "the target is not the edited file";
      EXPECT_EQ(log, "t.c 1 FIRST\r\nt.c " + std::to_string(kLines) + " LAST\r\nCompleted.\r\n");
    }
    struct stat one, two;
    ASSERT_EQ(stat(target.c_str(), &one), 0);
    ASSERT_EQ(stat(link.c_str(), &two), 0);
    EXPECT_EQ(one.st_ino, two.st_ino);
    if (test.twin) {
      EXPECT_TRUE(ReadFixture(mount.point + "/twin.c") == old) << "the twin changed";
    }
    std::set<std::string> names = {"t.c", "t2.c", "fill", "hits.txt", "res_hits.txt"};
    if (test.twin) names.insert("twin.c");
    std::set<std::string> left = NamesIn(mount.point);
    EXPECT_EQ(left, names);
  }
}

// What a file's inode says of it beyond owner and mode.
struct InodeFlags {
  int flags;
  fsxattr attributes;
};

bool ReadInodeFlags(const std::string& path, InodeFlags* read) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  *read = {};
  bool got = ioctl(fd, FS_IOC_GETFLAGS, &read->flags) == 0;
  if (ioctl(fd, FS_IOC_FSGETXATTR, &read->attributes) != 0) read->attributes = {};
  close(fd);
  return got;
}

// A new file named `path` of `bytes`, given `flags` and, where the file
// system has them, the project id and extent size hint, while it is empty
// (no copy-on-write and the hint take only then): false where the file
// system refuses them.
bool MakeFlagged(const std::string& path, const std::string& bytes, int flags, bool xfs) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  int own = 0;
  bool set = ioctl(fd, FS_IOC_GETFLAGS, &own) == 0;
  own |= flags;
  set = set && ioctl(fd, FS_IOC_SETFLAGS, &own) == 0;
  fsxattr attributes = {};
  if (set && xfs && ioctl(fd, FS_IOC_FSGETXATTR, &attributes) == 0) {
    attributes.fsx_projid = 4242;
    attributes.fsx_xflags |= FS_XFLAG_EXTSIZE;
    attributes.fsx_extsize = 1 << 20;
    set = ioctl(fd, FS_IOC_FSSETXATTR, &attributes) == 0;
  }
  set = set && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  return set;
}

// A target replaced by rename keeps its inode flags (noatime, nodump,
// synchronous writes; no copy-on-write on btrfs) and on XFS its project id
// and extent size hint: on the scratch folder's file system, and on btrfs
// and XFS where the machine can mount them.
TEST_F(FileSystemsPosixTest, InodeFlagsAndXfsAttributesStay) {
  struct Case {
    const char* name;
    const char* maker;  // null: the scratch folder's own file system
    int flags;
    bool xfs;
  } cases[] = {
      {"scratch", nullptr, FS_NOATIME_FL | FS_NODUMP_FL | FS_SYNC_FL, false},
      {"btrfs", "mkfs.btrfs -q", FS_NOATIME_FL | FS_NODUMP_FL | FS_SYNC_FL | FS_NOCOW_FL, false},
      {"xfs", "mkfs.xfs -q", FS_NOATIME_FL | FS_NODUMP_FL | FS_SYNC_FL, true},
  };
  int tried = 0;
  std::string skipped;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Mount mount;
    std::string folder = Path(test.name);
    if (test.maker) {
      MountLoop(test.maker, folder, &mount);
    } else {
      ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    if (!mount.missing.empty()) {
      skipped += std::string(" ") + test.name + ": " + mount.missing + ";";
      continue;
    }
    std::string path = folder + "/a.c";
    if (!MakeFlagged(path, "1\n2\n", test.flags, test.xfs)) {
      skipped += std::string(" ") + test.name + ": its flags cannot be set;";
      continue;
    }
    ++tried;
    InodeFlags before, after;
    ASSERT_TRUE(ReadInodeFlags(path, &before));
    struct stat old;
    ASSERT_EQ(stat(path.c_str(), &old), 0);
    Run(folder, "a.c(1): X\r\n", false);
    EXPECT_EQ(ReadFixture(path), "X\r\n2\n");
    struct stat now;
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, old.st_ino) << "not replaced by rename";
    ASSERT_TRUE(ReadInodeFlags(path, &after));
    EXPECT_EQ(after.flags, before.flags);
    EXPECT_EQ(after.attributes.fsx_projid, before.attributes.fsx_projid);
    EXPECT_EQ(after.attributes.fsx_extsize, before.attributes.fsx_extsize);
    EXPECT_EQ(after.attributes.fsx_xflags, before.attributes.fsx_xflags);
    if (test.xfs) {
      EXPECT_EQ(after.attributes.fsx_projid, 4242u);
      EXPECT_EQ(after.attributes.fsx_extsize, 1u << 20);
    }
  }
  if (tried == 0) GTEST_SKIP() << "no file system here keeps inode flags:" << skipped;
  if (!skipped.empty()) RecordProperty("skipped", skipped);
}

}  // namespace
