// What a replacement keeps of a POSIX file: permission bits, owner, group,
// ACL and extended attributes, a symbolic link naming it (also across file
// systems), its other hard links; what it refuses without waiting (FIFOs,
// sockets, devices); and that the new contents are never open to more users
// than the old. Built only where the platform is POSIX.
#include "app/patch_run.h"
#include "app/records.h"
#include "app/replace_line.h"
#include "patchlib/files/replace_contents.h"
#include "win32_over_posix/tests/system_call_faults.h"
#include "tests/posix/posix_support.h"
#include "tests/replace_line_logs.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>

namespace {

struct stat Stat(const std::string& path) {
  struct stat info = {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

std::string Attribute(const std::string& path, const char* name) {
  char value[4096];
  ssize_t length = lgetxattr(path.c_str(), name, value, sizeof value);
  return length < 0 ? "<none>" : std::string(value, static_cast<size_t>(length));
}

struct ReplacePosixTest : testing::Test {
  std::string dir = PosixPath(MakeScratchDirectory());
  std::string Path(const char* name) { return dir + "/" + name; }
  TestLogs logs;
  void SetUp() override { logs = LogsForReplaceLine(Path("res.txt").c_str()); }
  void TearDown() override { RestoreSystemCalls(); }
  std::set<std::string> Names() { return NamesIn(dir); }
};

// The new file's name is no longer than the old pid-and-count names were
// ("~pr" and 10 digits): a target whose folder leaves 13 bytes of the 259
// for it is still replaced, and a byte less is refused with nothing left.
TEST_F(ReplacePosixTest, NewFileNameFitsBesideATargetNearThePathLimit) {
  const size_t kNewName = 13;
  for (size_t room : {kNewName, kNewName - 1}) {
    SCOPED_TRACE(room);
    char base[] = "/tmp/patchrun-room-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    std::string folder = base;
    folder += "/" + std::string(MAX_PATH - 1 - room - folder.size() - 2, 'd');
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string target = folder + "/t";
    ASSERT_EQ(folder.size() + 1 + room, MAX_PATH - 1u);
    WriteFixture(target, "a\nb\n");
    bool replaced = ReplaceLine(target.c_str(), 1, "x\n") == 1;
    EXPECT_EQ(replaced, room == kNewName);
    EXPECT_EQ(ReadFixture(target), replaced ? "x\nb\n" : "a\nb\n");
    EXPECT_EQ(NamesIn(folder), (std::set<std::string>{"t"}));
    unlink(target.c_str());
    rmdir(folder.c_str());
    rmdir(base);
  }
}

// Set-user-id, set-group-id and sticky bits too: the file is its owner's,
// so chmod keeps them and so must the replacement. The new file's own bits
// (owner read and write, less the umask) are no guide.
TEST_F(ReplacePosixTest, PermissionBitsStay) {
  struct Case {
    mode_t mode, umask;
  } cases[] = {{0751, 022}, {06755, 022}, {01644, 022}, {0600, 022}, {0600, 0277}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.mode << " under umask " << c.umask);
    std::string path = dir + "/run" + std::to_string(c.mode) + ".sh";
    WriteFixture(path, "#!/bin/sh\necho a\n");
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    ASSERT_EQ(Stat(path).st_mode & 07777, c.mode);
    mode_t before = umask(c.umask);
    EXPECT_EQ(ReplaceLine(path.c_str(), 2, "echo b\n"), 1);
    umask(before);
    EXPECT_EQ(ReadFixture(path), "#!/bin/sh\necho b\n");
    EXPECT_EQ(Stat(path).st_mode & 07777, c.mode);
  }
}

TEST_F(ReplacePosixTest, SymbolicLinkStaysAndItsFileIsReplaced) {
  ASSERT_EQ(mkdir(Path("real").c_str(), 0755), 0);
  std::string real = Path("real/a.c"), link = Path("a.c");
  WriteFixture(real, "a\nb\n");
  ASSERT_EQ(symlink("real/a.c", link.c_str()), 0);
  EXPECT_EQ(ReplaceLine(link.c_str(), 1, "x\n"), 1);
  EXPECT_TRUE(S_ISLNK(Stat(link).st_mode));
  EXPECT_EQ(ReadFixture(real), "x\nb\n");
  EXPECT_EQ(Names(), (std::set<std::string>{"a.c", "real"}));
  EXPECT_EQ(NamesIn(Path("real")), std::set<std::string>{"a.c"});
}

TEST_F(ReplacePosixTest, HardLinksKeepSharingTheContents) {
  std::string one = Path("one"), two = Path("two");
  WriteFixture(one, "a\nb\nc\n");
  ASSERT_EQ(link(one.c_str(), two.c_str()), 0);
  EXPECT_EQ(ReplaceLine(one.c_str(), 2, "x\n"), 1);
  EXPECT_EQ(ReadFixture(two), "a\nx\nc\n");
  EXPECT_EQ(Stat(one).st_ino, Stat(two).st_ino);
  EXPECT_EQ(Stat(one).st_nlink, 2u);
  EXPECT_EQ(Names(), (std::set<std::string>{"one", "two"}));
}

// Lines of 64 bytes, enough of them that the file stays in its place while
// it is edited.
std::string LargeText() {
  std::string text;
  for (int n = 0; text.size() <= kLeftInFileBytes; ++n) {
    std::string line = std::to_string(n);
    text += line + std::string(63 - line.size(), '.') + "\n";
  }
  return text;
}

std::string WithLine(std::string text, int number, const std::string& line) {
  text.replace(static_cast<size_t>(number - 1) * 64, 64, line);
  return text;
}

// Such a file, too, keeps its other hard links and its attributes.
TEST_F(ReplacePosixTest, LargeFileKeepsItsLinksAndAttributes) {
  std::string one = Path("one"), two = Path("two"), text = LargeText();
  WriteFixture(one, text);
  ASSERT_EQ(link(one.c_str(), two.c_str()), 0);
  ASSERT_EQ(setxattr(one.c_str(), "user.origin", "kept", 4, 0), 0);
  EXPECT_EQ(ReplaceLine(one.c_str(), 30000, "x\n"), 1);
  EXPECT_TRUE(ReadFixture(two) == WithLine(text, 30000, "x\n"));
  EXPECT_EQ(Stat(one).st_ino, Stat(two).st_ino);
  EXPECT_EQ(Attribute(one, "user.origin"), "kept");
  EXPECT_EQ(Names(), (std::set<std::string>{"one", "two"}));
}

// Inode flags and XFS attributes as a file system keeps them, by inode,
// seen through the layer's ioctl: a new file starts with what its folder
// gives (a folder's +C or +c set after the old file was made), a change of
// a `privileged` flag is refused, and so, where `projectRefused`, is a
// change of project id.
struct InodeModel {
  std::map<ino_t, int> flags;
  std::map<ino_t, fsxattr> attributes;
  int inherited = 0;
  int privileged = 0;
  bool projectRefused = false;
  long type = XFS_SUPER_MAGIC;  // what fstatfs says
  int hintReads = 0;
} inodes;

int ModelFstatfs(int fd, struct statfs* info) {
  int done = kSystemsOwnCalls.fstatfs(fd, info);
  if (done == 0) info->f_type = inodes.type;
  return done;
}

ino_t InodeOf(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 ? info.st_ino : 0;
}

int ModelIoctl(int fd, unsigned long request, void* argument) {
  ino_t inode = InodeOf(fd);
  int own = inodes.flags.count(inode) ? inodes.flags[inode] : inodes.inherited;
  fsxattr& attributes = inodes.attributes[inode];
  switch (request) {
    case FS_IOC_GETFLAGS:
      *static_cast<int*>(argument) = own;
      return 0;
    case FS_IOC_SETFLAGS: {
      int wanted = *static_cast<int*>(argument);
      if ((wanted ^ own) & inodes.privileged) {
        errno = EPERM;
        return -1;
      }
      inodes.flags[inode] = wanted;
      return 0;
    }
    case FS_IOC_FSGETXATTR:
      ++inodes.hintReads;
      *static_cast<fsxattr*>(argument) = attributes;
      return 0;
    case FS_IOC_FSSETXATTR: {
      const fsxattr& wanted = *static_cast<fsxattr*>(argument);
      if (inodes.projectRefused && wanted.fsx_projid != attributes.fsx_projid) {
        errno = EPERM;
        return -1;
      }
      attributes = wanted;
      return 0;
    }
    default:
      return kSystemsOwnCalls.ioctl(fd, request, argument);
  }
}

fsxattr Hints(unsigned xflags, unsigned extsize, unsigned cowextsize, unsigned project) {
  fsxattr attributes = {};
  attributes.fsx_xflags = xflags;
  attributes.fsx_extsize = extsize;
  attributes.fsx_cowextsize = cowextsize;
  attributes.fsx_projid = project;
  return attributes;
}

// The new file, replacing the old by rename, has the old file's flags and
// attributes, whatever the folder gave it and whichever the file system
// refuses. Where the file system keeps no hints and no project id, none is
// asked for.
TEST_F(ReplacePosixTest, ReplacedFileHasTheOldFilesFlagsAndHints) {
  const int kPlain = FS_NOATIME_FL | FS_NODUMP_FL | FS_SYNC_FL;
  const unsigned kHinted = FS_XFLAG_EXTSIZE | FS_XFLAG_COWEXTSIZE;
  const fsxattr kOldHints = Hints(kHinted, 1 << 20, 2 << 20, 42), kNone = {};
  const long kXfs = XFS_SUPER_MAGIC;
  struct Case {
    const char* what;
    long type;
    int old, inherited, privileged;
    fsxattr oldHints;
    bool projectRefused;
    int flags;
    fsxattr hints;
    bool hintsAsked;
  } cases[] = {
      {"as they were", kXfs, kPlain, 0, 0, kOldHints, false, kPlain, kOldHints, true},
      {"no copy-on-write and compression from the folder", kXfs, FS_NODUMP_FL,
       FS_NOCOW_FL | FS_COMPR_FL, 0, kNone, false, FS_NODUMP_FL, kNone, true},
      {"one flag refused", kXfs, kPlain | FS_JOURNAL_DATA_FL, 0, FS_JOURNAL_DATA_FL, kNone, false,
       kPlain, kNone, true},
      {"one flag refused, another given by the folder", kXfs, kPlain | FS_JOURNAL_DATA_FL,
       FS_NOCOW_FL, FS_JOURNAL_DATA_FL, kNone, false, kPlain, kNone, true},
      {"the project id refused", kXfs, 0, 0, 0, kOldHints, true, 0,
       Hints(kHinted, 1 << 20, 2 << 20, 0), true},
      {"ext4's project id", EXT4_SUPER_MAGIC, FS_NODUMP_FL, FS_NOATIME_FL, 0, Hints(0, 0, 0, 42),
       false, FS_NODUMP_FL, Hints(0, 0, 0, 42), true},
      {"tmpfs: the folder's no-access-time cleared", TMPFS_MAGIC, FS_NODUMP_FL, FS_NOATIME_FL, 0,
       kNone, false, FS_NODUMP_FL, kNone, false},
      {"btrfs: the folder's no copy-on-write cleared", BTRFS_SUPER_MAGIC, FS_NOATIME_FL,
       FS_NOCOW_FL, 0, kNone, false, FS_NOATIME_FL, kNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Path("a.c");
    WriteFixture(path, "1\n2\n");
    ino_t old = Stat(path).st_ino;
    inodes = InodeModel();
    inodes.flags[old] = c.old;
    inodes.attributes[old] = c.oldHints;
    inodes.inherited = c.inherited;
    inodes.privileged = c.privileged;
    inodes.projectRefused = c.projectRefused;
    inodes.type = c.type;
    systemCalls.ioctl = ModelIoctl;
    systemCalls.fstatfs = ModelFstatfs;
    EXPECT_EQ(ReplaceLine(path.c_str(), 1, "x\n"), 1);
    RestoreSystemCalls();
    EXPECT_EQ(ReadFixture(path), "x\n2\n");
    ino_t now = Stat(path).st_ino;
    ASSERT_NE(now, old) << "not replaced by rename";
    EXPECT_EQ(inodes.flags.count(now) ? inodes.flags[now] : c.inherited, c.flags);
    const fsxattr& hints = inodes.attributes[now];
    EXPECT_EQ(hints.fsx_xflags, c.hints.fsx_xflags);
    EXPECT_EQ(hints.fsx_extsize, c.hints.fsx_extsize);
    EXPECT_EQ(hints.fsx_cowextsize, c.hints.fsx_cowextsize);
    EXPECT_EQ(hints.fsx_projid, c.hints.fsx_projid);
    EXPECT_EQ(inodes.hintReads > 0, c.hintsAsked);
    unlink(path.c_str());
  }
}

int cloneRefusal, clonesTried;

int RefuseClone(int, const struct file_clone_range*) {
  ++clonesTried;
  errno = cloneRefusal;
  return -1;
}

// A file with another hard link is rewritten in place, its new file's
// blocks cloned into it where the file system shares blocks. A clone
// refused before it starts (no sharing there, another file system, or, as
// btrfs says for a no-copy-on-write file against a copy-on-write one,
// EINVAL) has changed nothing: the file is rewritten by copy, both names
// show the new text, and the record says so.
TEST_F(ReplacePosixTest, RefusedCloneRewritesAHardLinkedFileByCopy) {
  const std::string large = LargeText();
  for (int refusal : {EOPNOTSUPP, EXDEV, EINVAL}) {
    for (bool isLarge : {false, true}) {
      SCOPED_TRACE(strerror(refusal) + std::string(isLarge ? ", a large file" : ", a small file"));
      std::string folder = PosixPath(MakeScratchDirectory());
      std::string one = folder + "/one.c", two = folder + "/two.c";
      std::string old = isLarge ? large : "a\nb\nc\n";
      std::string edited = isLarge ? WithLine(old, 2, "x\r\n") : "a\nx\r\nc\n";
      WriteFixture(one, old);
      ASSERT_EQ(link(one.c_str(), two.c_str()), 0);
      WriteFixture(folder + "/hits.txt", "one.c(2): x\r\n");
      cloneRefusal = refusal;
      clonesTried = 0;
      systemCalls.ficlonerange = RefuseClone;
      char previous[MAX_PATH];
      ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
      PatchRunAt((folder + "/patchrun").c_str(), (folder + "/hits.txt").c_str());
      SetCurrentDirectoryA(previous);
      RestoreSystemCalls();
      EXPECT_GT(clonesTried, 0);
      EXPECT_TRUE(ReadFixture(one) == edited);
      EXPECT_TRUE(ReadFixture(two) == edited);
      EXPECT_EQ(Stat(one).st_ino, Stat(two).st_ino);
      EXPECT_EQ(ReadFixture(folder + "/res_hits.txt"), "one.c 2 x\r\nCompleted.\r\n");
      EXPECT_EQ(NamesIn(folder),
                (std::set<std::string>{"one.c", "two.c", "hits.txt", "res_hits.txt"}));
    }
  }
}

// A writer without a lock that changes the file once, after its new
// contents were written, before they take its place: `bytes` at `at`.
struct UnlockedChange {
  std::string path;
  off_t at;
  std::string bytes;
  bool done;
};
UnlockedChange change;
int ChangeOnFirstFlush(int fd) {
  if (!change.done) {
    change.done = true;
    int other = open(change.path.c_str(), O_WRONLY);
    EXPECT_EQ(pwrite(other, change.bytes.data(), change.bytes.size(), change.at),
              static_cast<ssize_t>(change.bytes.size()));
    close(other);
  }
  return fsync(fd);
}

// The last stamp sees the change, and the edit goes onto it.
TEST_F(ReplacePosixTest, LargeFileChangedBeforeItsMoveIsEditedAgain) {
  std::string changedTarget = Path("t.txt");
  std::string text = LargeText();
  WriteFixture(changedTarget, text);
  change = {changedTarget, 64 * 50000, "changed" + std::string(56, ',') + "\n", false};
  systemCalls.fsync = ChangeOnFirstFlush;
  EXPECT_EQ(ReplaceLine(changedTarget.c_str(), 2, "x\n"), 1);
  RestoreSystemCalls();
  std::string changed = WithLine(text, 50001, "changed" + std::string(56, ',') + "\n");
  EXPECT_TRUE(ReadFixture(changedTarget) == WithLine(changed, 2, "x\n"));
  EXPECT_EQ(Names(), std::set<std::string>{"t.txt"});
}

// New contents that do not depend on the old pass such a change: the next
// try is stamped afresh, and puts them in place.
TEST_F(ReplacePosixTest, WholeFileReplacementPassesAChangeMeanwhile) {
  std::string path = Path("t.txt");
  WriteFixture(path, "old\n");
  change = {path, 4, "appended\n", false};
  systemCalls.fsync = ChangeOnFirstFlush;
  EXPECT_EQ(ReplaceWholeFile(path.c_str(), "new", 3), 3u);
  RestoreSystemCalls();
  EXPECT_TRUE(change.done);
  EXPECT_EQ(ReadFixture(path), "new");
  EXPECT_EQ(Names(), std::set<std::string>{"t.txt"});
}

// A write cut short by the file-size limit: the old contents stay whole and
// the new file goes.
TEST_F(ReplacePosixTest, FailedWriteKeepsTheOldContents) {
  std::string path = Path("t.txt"), old(100, 'o');
  WriteFixture(path, old + "\n");
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit small = before;
  small.rlim_cur = 64;
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int result = ReplaceLine(path.c_str(), 2, "new line\n");
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFixture(path), old + "\n");
  EXPECT_EQ(Names(), std::set<std::string>{"t.txt"});
}

// Runs `work` in a child process and gives its exit code, or -1 when it did
// not end within five seconds (then it is killed).
int RunWithin5Seconds(int (*work)(const std::string&), const std::string& argument) {
  pid_t child = fork();
  if (child == 0) _exit(work(argument));
  for (int waited = 0; waited < 500; ++waited) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(10000);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return -1;
}

int ReplaceInChild(const std::string& path) { return ReplaceLine(path.c_str(), 1, "x\r\n"); }

int RunListingInChild(const std::string& listing) {
  PatchRunAt((ProgramDirectory() + "patchrun").c_str(), listing.c_str());
  return 7;
}

bool MakeSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return bound;
}

// A FIFO would block an open until someone opens its other end; a device
// reads whatever it gives. Neither is read: a "not read" record, at once.
TEST_F(ReplacePosixTest, FifoSocketAndDeviceTargetsAreNotReadAndNothingWaits) {
  // A socket's name must be short: it goes on the RAM disk.
  RamDirectory ram;
  std::string socketPath = ram.path + "/sock";
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  ASSERT_TRUE(MakeSocket(socketPath));
  for (std::string path : {Path("fifo"), socketPath, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(RunWithin5Seconds(ReplaceInChild, path), 0);
    EXPECT_NE(ReadFixture(Path("res.txt")).find("not read " + path + "\n"), std::string::npos);
    for (DWORD access : {GENERIC_READ, GENERIC_WRITE}) {
      HANDLE file = CreateFileA(path.c_str(), access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      EXPECT_EQ(file, INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
  }
  EXPECT_TRUE(S_ISFIFO(Stat(Path("fifo")).st_mode));
  EXPECT_EQ(Names(), (std::set<std::string>{"fifo", "res.txt"}));
  EXPECT_EQ(NamesIn(ram.path), std::set<std::string>{"sock"});
}

TEST_F(ReplacePosixTest, FifoListingEndsTheRunAtOnce) {
  std::string listing = Path("hits.txt");
  ASSERT_EQ(mkfifo(listing.c_str(), 0644), 0);
  EXPECT_EQ(RunWithin5Seconds(RunListingInChild, listing), 7);
  EXPECT_EQ(Names(), std::set<std::string>{"hits.txt"});
}

// The mode of the new file at its first write, whatever writes there.
mode_t modeAtFirstWrite;
ssize_t NoteModeAndWrite(int fd, const void* buffer, size_t count) {
  struct stat info;
  if (modeAtFirstWrite == 0 && fstat(fd, &info) == 0) modeAtFirstWrite = info.st_mode & 07777;
  return write(fd, buffer, count);
}

// Under a permissive umask too, a private file's new contents are never
// readable by others, not even while they are being written.
TEST_F(ReplacePosixTest, PrivateFileIsNeverWiderOpen) {
  std::string path = Path("secret");
  WriteFixture(path, "a\nb\n");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  mode_t mask = umask(0);
  modeAtFirstWrite = 0;
  systemCalls.write = NoteModeAndWrite;
  int result = ReplaceLine(path.c_str(), 1, "x\n");
  RestoreSystemCalls();
  umask(mask);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(modeAtFirstWrite, 0600u);
  EXPECT_EQ(Stat(path).st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFixture(path), "x\nb\n");
}

// The link's file is on the RAM disk, the link on the scratch disk: the new
// file goes beside the file, which is then replaced in one step (a new
// inode), never rewritten in place.
TEST_F(ReplacePosixTest, LinkToAnotherFileSystemIsReplacedInOneStep) {
  RamDirectory ram;
  ASSERT_FALSE(ram.path.empty());
  std::string real = ram.path + "/a.c", link = Path("a.c");
  WriteFixture(real, "a\nb\n");
  if (Stat(real).st_dev == Stat(dir).st_dev) GTEST_SKIP() << "the RAM disk is this file system";
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  ino_t before = Stat(real).st_ino;
  EXPECT_EQ(ReplaceLine(link.c_str(), 2, "x\n"), 1);
  EXPECT_EQ(ReadFixture(real), "a\nx\n");
  EXPECT_NE(Stat(real).st_ino, before);
  EXPECT_TRUE(S_ISLNK(Stat(link).st_mode));
  EXPECT_EQ(NamesIn(ram.path), std::set<std::string>{"a.c"});
  EXPECT_EQ(Names(), std::set<std::string>{"a.c"});
}

// A write that runs out of room there leaves the link's file whole.
TEST_F(ReplacePosixTest, FullDiskBehindALinkLeavesTheFileWhole) {
  RamDirectory ram;
  ASSERT_FALSE(ram.path.empty());
  std::string real = ram.path + "/a.c", link = Path("a.c");
  std::string old = std::string(5000, 'o') + "\nb\n";
  WriteFixture(real, old);
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  ShortenSystemCall(SystemCall::Write, 1, 1000);
  FailSystemCall(SystemCall::Write, 2, ENOSPC);
  EXPECT_EQ(ReplaceLine(link.c_str(), 2, "x\n"), 0);
  RestoreSystemCalls();
  EXPECT_TRUE(ReadFixture(real) == old);
  EXPECT_EQ(NamesIn(ram.path), std::set<std::string>{"a.c"});
}

// An access ACL as the kernel stores it: the owner rw, `user` r, the owning
// group rw, mask rw, others nothing.
std::string AccessAcl(uid_t user) {
  struct Entry {
    uint16_t tag, permissions;
    uint32_t id;
  };
  const uint32_t kNoId = 0xFFFFFFFFu;
  const Entry entries[] = {
      {0x01, 6, kNoId}, {0x02, 4, user}, {0x04, 6, kNoId}, {0x10, 6, kNoId}, {0x20, 0, kNoId}};
  uint32_t version = 2;
  std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
  acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
  return acl;
}

uid_t TestUser() {
  struct passwd* user = getpwnam("patchrun-test");
  return user ? user->pw_uid : 0;
}

gid_t TestGroup() {
  struct passwd* user = getpwnam("patchrun-test");
  return user ? user->pw_gid : 0;
}

// As root: a group-shared file of another user, with an ACL and an
// attribute of its own, stays that user's, with all of it.
TEST_F(ReplacePosixTest, OwnerGroupAclAndAttributesStay) {
  RamDirectory ram;
  ASSERT_FALSE(ram.path.empty());
  if (geteuid() != 0 || TestUser() == 0) GTEST_SKIP() << "needs root and the user patchrun-test";
  std::string path = ram.path + "/shared.c";
  WriteFixture(path, "a\nb\n");
  ASSERT_EQ(chown(path.c_str(), TestUser(), 12345), 0);
  ASSERT_EQ(chmod(path.c_str(), 0660), 0);
  std::string acl = AccessAcl(TestUser() + 1);
  ASSERT_EQ(setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
  ASSERT_EQ(setxattr(path.c_str(), "user.origin", "kept", 4, 0), 0);
  ino_t before = Stat(path).st_ino;
  EXPECT_EQ(ReplaceLine(path.c_str(), 1, "x\n"), 1);
  struct stat after = Stat(path);
  EXPECT_EQ(ReadFixture(path), "x\nb\n");
  EXPECT_NE(after.st_ino, before);
  EXPECT_EQ(after.st_uid, TestUser());
  EXPECT_EQ(after.st_gid, 12345u);
  EXPECT_EQ(after.st_mode & 07777, 0660u);
  EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl);
  EXPECT_EQ(Attribute(path, "user.origin"), "kept");
  EXPECT_EQ(NamesIn(ram.path), std::set<std::string>{"shared.c"});
}

int ReplaceAsTestUser(const std::string& path) {
  if (setgroups(0, nullptr) != 0 || setgid(TestGroup()) != 0) return 2;
  if (setuid(TestUser()) != 0) return 3;
  return ReplaceLine(path.c_str(), 1, "x\n") == 1 ? 0 : 1;
}

// The runner may write the file but may not give a new one root's
// ownership: the file is rewritten in place and stays root's.
TEST_F(ReplacePosixTest, FileOfAnotherOwnerIsRewrittenInPlace) {
  RamDirectory ram;
  ASSERT_FALSE(ram.path.empty());
  if (geteuid() != 0 || TestUser() == 0) GTEST_SKIP() << "needs root and the user patchrun-test";
  ASSERT_EQ(chmod(ram.path.c_str(), 0777), 0);
  std::string path = ram.path + "/rootfile.c";
  WriteFixture(path, "a\nb\n");
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  ino_t before = Stat(path).st_ino;
  EXPECT_EQ(RunWithin5Seconds(ReplaceAsTestUser, path), 0);
  EXPECT_EQ(ReadFixture(path), "x\nb\n");
  EXPECT_EQ(Stat(path).st_ino, before);
  EXPECT_EQ(Stat(path).st_uid, 0u);
  EXPECT_EQ(Stat(path).st_mode & 07777, 0666u);
  EXPECT_EQ(NamesIn(ram.path), std::set<std::string>{"rootfile.c"});
}

// The layer reads a file's stored attributes once while nothing changes
// it; another program's change (which moves the file's change time) is
// seen at once, through the name and through a handle, on a file left
// alone long enough for its reads to be kept.
TEST(StoredAttributesPosixTest, ChangeByAnotherProgramIsSeenAtOnce) {
  std::string path = Join(MakeScratchDirectory(), "old.c");
  WriteFixture(path, "x\r\n");
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  sleep(3);
  BY_HANDLE_FILE_INFORMATION information;
  EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_ARCHIVE);
  ASSERT_TRUE(GetFileInformationByHandle(file, &information));
  EXPECT_EQ(information.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  ASSERT_EQ(setxattr(PosixPath(path).c_str(), "user.patchrun.attributes", "2", 1, 0), 0) << errno;
  EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(GetFileInformationByHandle(file, &information));
  EXPECT_EQ(information.dwFileAttributes, FILE_ATTRIBUTE_HIDDEN);
  CloseHandle(file);
}

}  // namespace
