// What a power loss can leave of a run: its system calls are recorded
// through the layer's table and replayed on a model of a file system that
// keeps only what was flushed and may have written any of the rest. In
// every state a power loss could leave, each target holds its old contents
// or its new ones, and every ReplacedRecord that may have reached the
// ResultLog is true of its file. Blocks shared with another file (a clone)
// count as written, as they are until flushed.
#include "app/patch_run.h"
#include "tests/line_by_line_run.h"
#include "app/replace_line.h"
#include "tests/posix/loop_mount.h"
#include "win32_over_posix/tests/system_call_faults.h"
#include "tests/posix/posix_support.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// One call the run made, as the model needs it.
struct Call {
  enum Kind { Open, Write, Seek, Fsync, Syncfs, Rename, Unlink, Truncate, Clone } kind;
  int fd;
  std::string path, other;  // Open, Rename (other: the new name), Unlink
  std::string bytes;        // Write
  long long at;             // Seek: the position reached; Truncate: the length; Clone: where to
  bool truncates;           // Open
  dev_t device = 0;         // Open, Syncfs: the file system of the descriptor's file
  int source = -1;          // Clone: the descriptor shared from, its range
  long long from = 0, count = 0;
};

std::vector<Call> calls;
SystemCallTable system;
std::string workingDirectory;
// The file system the run is told it is on (0: the real one), and whether
// a flush of the whole file system writes back every file there: FUSE
// mounts return from it having written nothing.
long fakedType;
bool syncfsWritesBack = true;

dev_t DeviceOf(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 ? info.st_dev : 0;
}

std::string Full(const char* path) {
  std::string name = path;
  if (name == ".") return workingDirectory;
  return name[0] == '/' ? name : workingDirectory + "/" + name;
}

int RecordOpen(const char* path, int flags, mode_t mode) {
  int fd = system.open(path, flags, mode);
  if (fd < 0) return fd;
  calls.push_back({Call::Open, fd, Full(path), "", "", 0, (flags & O_TRUNC) != 0});
  calls.back().device = DeviceOf(fd);
  return fd;
}
ssize_t RecordWrite(int fd, const void* bytes, size_t count) {
  ssize_t done = system.write(fd, bytes, count);
  if (done > 0)
    calls.push_back({Call::Write, fd, "", "", std::string(static_cast<const char*>(bytes), done), 0, false});
  return done;
}
off_t RecordSeek(int fd, off_t offset, int whence) {
  off_t at = system.lseek(fd, offset, whence);
  if (at >= 0) calls.push_back({Call::Seek, fd, "", "", "", at, false});
  return at;
}
int RecordFsync(int fd) {
  int done = system.fsync(fd);
  if (done == 0) calls.push_back({Call::Fsync, fd, "", "", "", 0, false});
  return done;
}
int RecordSyncfs(int fd) {
  int done = system.syncfs(fd);
  if (done != 0) return done;
  calls.push_back({Call::Syncfs, fd, "", "", "", 0, false});
  calls.back().device = DeviceOf(fd);
  return done;
}
// A file system that cannot be learnt at all.
const long kUnlearnt = -1;
int FakeFstatfs(int fd, struct statfs* info) {
  if (fakedType == kUnlearnt) {
    errno = EIO;
    return -1;
  }
  int done = system.fstatfs(fd, info);
  if (done == 0) info->f_type = fakedType;
  return done;
}
int RecordRename(const char* from, const char* to) {
  int done = system.rename(from, to);
  if (done == 0) calls.push_back({Call::Rename, -1, Full(from), Full(to), "", 0, false});
  return done;
}
int RecordUnlink(const char* path) {
  int done = system.unlink(path);
  if (done == 0) calls.push_back({Call::Unlink, -1, Full(path), "", "", 0, false});
  return done;
}
int RecordTruncate(int fd, off_t length) {
  int done = system.ftruncate(fd, length);
  if (done == 0) calls.push_back({Call::Truncate, fd, "", "", "", length, false});
  return done;
}
int RecordClone(int fd, const struct file_clone_range* range) {
  int done = system.ficlonerange(fd, range);
  if (done == 0)
    calls.push_back({Call::Clone, fd, "", "", "", static_cast<long long>(range->dest_offset), false,
                     0, static_cast<int>(range->src_fd), static_cast<long long>(range->src_offset),
                     static_cast<long long>(range->src_length)});
  return done;
}

// A file system of names and files, each part both as written and as
// flushed. A power loss keeps what was flushed; of the rest it may keep
// any part, in any order.
struct Model {
  int nextFile = 0;
  std::map<std::string, int> names, flushedNames;    // full path: file
  std::map<int, std::string> data, flushedData;      // file: bytes
  std::map<int, int> fileOf;                         // open descriptor: file
  std::map<int, std::string> pathOf;                 // open descriptor: its path
  std::map<int, size_t> position;                    // open descriptor
  std::map<int, dev_t> deviceOf;                     // file: its file system

  void Seed(const std::string& path, const std::string& bytes) {
    int file = nextFile++;
    names[path] = flushedNames[path] = file;
    data[file] = flushedData[file] = bytes;
    struct stat info;
    deviceOf[file] = stat(path.c_str(), &info) == 0 ? info.st_dev : 0;
  }
  static std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }
  void FlushFolder(const std::string& folder) {
    for (auto it = flushedNames.begin(); it != flushedNames.end();)
      it = FolderOf(it->first) == folder && !names.count(it->first) ? flushedNames.erase(it) : ++it;
    for (const auto& entry : names)
      if (FolderOf(entry.first) == folder) flushedNames[entry.first] = entry.second;
  }
  // One file system's files and names (a name counts as on its file's).
  void FlushDevice(dev_t device) {
    for (const auto& file : data)
      if (deviceOf[file.first] == device) flushedData[file.first] = file.second;
    for (auto it = flushedNames.begin(); it != flushedNames.end();)
      it = deviceOf[it->second] == device && !names.count(it->first) ? flushedNames.erase(it) : ++it;
    for (const auto& entry : names)
      if (deviceOf[entry.second] == device) flushedNames[entry.first] = entry.second;
  }
  void Apply(const Call& call) {
    switch (call.kind) {
      case Call::Open: {
        auto known = names.find(call.path);
        int file = known != names.end() ? known->second : -1;
        if (file < 0) {
          file = nextFile++;
          names[call.path] = file;
          data[file] = "";
          deviceOf[file] = call.device;
        }
        if (call.truncates) data[file] = "";
        fileOf[call.fd] = file;
        pathOf[call.fd] = call.path;
        position[call.fd] = 0;
        break;
      }
      case Call::Write: {
        std::string& bytes = data[fileOf[call.fd]];
        size_t at = position[call.fd];
        if (bytes.size() < at) bytes.resize(at);
        bytes.replace(at, call.bytes.size(), call.bytes);
        position[call.fd] = at + call.bytes.size();
        break;
      }
      case Call::Seek:
        position[call.fd] = static_cast<size_t>(call.at);
        break;
      case Call::Truncate:
        data[fileOf[call.fd]].resize(static_cast<size_t>(call.at));
        break;
      case Call::Clone: {
        std::string shared = data[fileOf[call.source]].substr(call.from, call.count);
        std::string& bytes = data[fileOf[call.fd]];
        size_t at = static_cast<size_t>(call.at);
        if (bytes.size() < at) bytes.resize(at);
        bytes.replace(at, shared.size(), shared);
        break;
      }
      case Call::Fsync:
        if (fileOf.count(call.fd) && data.count(fileOf[call.fd]))
          flushedData[fileOf[call.fd]] = data[fileOf[call.fd]];
        FlushFolder(pathOf[call.fd]);  // a folder's descriptor: its entries
        break;
      case Call::Syncfs:
        if (!syncfsWritesBack) break;
        FlushDevice(call.device);
        break;
      case Call::Rename:
        names[call.other] = names[call.path];
        names.erase(call.path);
        break;
      case Call::Unlink:
        names.erase(call.path);
        break;
    }
  }
  // Whether `folder` holds a new file with `bytes` (any, when null) that
  // every power loss leaves whole under its name.
  bool HoldsNewFile(const std::string& folder, const std::string* bytes) const {
    for (const auto& entry : names) {
      auto kept = flushedNames.find(entry.first);
      auto flushed = flushedData.find(entry.second);
      const std::string& now = data.at(entry.second);
      bool fresh = FolderOf(entry.first) == folder && entry.first.find("/~pr") != std::string::npos;
      bool whole = kept != flushedNames.end() && kept->second == entry.second &&
                   flushed != flushedData.end() && flushed->second == now;
      if (fresh && whole && (!bytes || *bytes == now)) return true;
    }
    return false;
  }
  // The files a power loss may leave at `path` (-1: none), with whether each
  // could be torn: written since its last flush.
  std::vector<std::pair<int, bool>> Possible(const std::string& path) const {
    std::set<int> files;
    auto now = names.find(path), kept = flushedNames.find(path);
    files.insert(now == names.end() ? -1 : now->second);
    files.insert(kept == flushedNames.end() ? -1 : kept->second);
    std::vector<std::pair<int, bool>> possible;
    for (int file : files) {
      bool torn = file >= 0 && (!flushedData.count(file) || flushedData.at(file) != data.at(file));
      possible.push_back({file, torn});
    }
    return possible;
  }
};

std::string LineOf(const std::string& text, int number) {
  size_t start = 0;
  for (int line = 1; line < number && start != std::string::npos; ++line) {
    start = text.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos) return "<none>";
  size_t end = text.find('\n', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

struct DurableRunTest : testing::Test {
  std::string dir = PosixPath(MakeScratchDirectory());
  LoopMount mount;
  std::map<std::string, std::string> before;  // target: contents as they were
  void TearDown() override { Unmount(&mount); }
  // A full path stands as it is.
  std::string Path(const std::string& name) { return name[0] == '/' ? name : dir + "/" + name; }
  std::string TraceFile() { return PosixPath(TraceFileOf(dir)); }

  // Runs the Listing with every call recorded; the targets' contents before
  // are kept for the checks.
  void Run(const std::vector<std::string>& targets, const std::string& listing,
           RunMode mode = kGroupedRun) {
    for (const std::string& name : targets) before[Path(name)] = ReadFixture(Path(name));
    WriteFixture(Path("hits.txt"), listing);
    UseOwnTraceFile(dir);
    char previous[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
    workingDirectory = dir;
    calls.clear();
    system = systemCalls;
    systemCalls.open = RecordOpen;
    systemCalls.write = RecordWrite;
    systemCalls.lseek = RecordSeek;
    systemCalls.fsync = RecordFsync;
    systemCalls.syncfs = RecordSyncfs;
    systemCalls.rename = RecordRename;
    systemCalls.unlink = RecordUnlink;
    systemCalls.ftruncate = RecordTruncate;
    if (fakedType) systemCalls.fstatfs = FakeFstatfs;
    systemCalls.ficlonerange = RecordClone;
    RunListing(mode, Path("patchrun").c_str(), Path("hits.txt").c_str());
    RestoreSystemCalls();
    SetCurrentDirectoryA(previous);
  }

  Model Seeded() {
    Model model;
    for (const auto& target : before) model.Seed(target.first, target.second);
    model.Seed(Path("hits.txt"), ReadFixture(Path("hits.txt")));
    return model;
  }

  // Every state a power loss after any call could leave. A target rewritten
  // in place may be torn only while its new file would come through whole.
  void ExpectEveryCrashStateWhole() {
    Model model = Seeded();
    std::string resultLog = Path("res_hits.txt");
    // Each target's whole versions: as it was, and as each write of it left it.
    std::map<std::string, std::set<std::string>> versions;
    for (const auto& target : before) versions[target.first].insert(target.second);
    int failures = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].kind == Call::Rename && versions.count(calls[i].other))
        versions[calls[i].other].insert(model.data.at(model.names.at(calls[i].path)));
      // A rewrite in place is done at its target's flush, with its new file's bytes.
      if (calls[i].kind == Call::Fsync && model.fileOf.count(calls[i].fd)) {
        const std::string& path = model.pathOf[calls[i].fd];
        const std::string& bytes = model.data.at(model.fileOf[calls[i].fd]);
        if (versions.count(path) && model.HoldsNewFile(Model::FolderOf(path), &bytes))
          versions[path].insert(bytes);
      }
      model.Apply(calls[i]);
      for (const auto& target : before) {
        bool copied = model.HoldsNewFile(Model::FolderOf(target.first), nullptr);
        for (const auto& state : model.Possible(target.first)) {
          std::string bytes = state.first < 0 ? "<gone>" : model.data.at(state.first);
          bool whole = state.second ? copied : versions[target.first].count(bytes) != 0;
          if (!whole && ++failures < 5)
            ADD_FAILURE() << "after call " << i << " " << target.first << " may hold "
                          << (state.second ? "torn bytes" : bytes);
        }
      }
      // Whatever was appended to the ResultLog may have reached the disk.
      for (const auto& state : model.Possible(resultLog)) {
        if (state.first < 0) continue;
        std::string log = model.data.at(state.first);
        for (size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
          char name[64];
          int number = 0;
          if (sscanf(log.substr(start, end - start).c_str(), "%63s %d", name, &number) != 2) continue;
          std::string text = log.substr(start, end + 2 - start);
          text = text.substr(text.find(' ', strlen(name) + 1) + 1);
          for (const auto& file : model.Possible(Path(name))) {
            std::string bytes = file.first < 0 ? "" : model.data.at(file.first);
            bool kept = !file.second && LineOf(bytes, number) == text;
            if (!kept && ++failures < 5)
              ADD_FAILURE() << "after call " << i << " the ResultLog may say " << name << " "
                            << number << " while the file may not hold it";
          }
        }
      }
    }
    // At the end the logs themselves are on the disk.
    for (const std::string& log : {Path("res_hits.txt"), TraceFile()}) {
      auto possible = model.Possible(log);
      ASSERT_EQ(possible.size(), 1u) << log << ": its name may be lost";
      EXPECT_FALSE(possible[0].second) << log << ": its last records may be lost";
    }
  }
};

const char kListing[] =
    "a.c(2): A\r\n"
    "b.c(1): B\r\n"
    "c.c(3): C\r\n"
    "a.c(1): A1\r\n"
    "sub/d.c(2): D\r\n";

// The order for every target: new contents written, flushed (by their own
// fsync or their file system's syncfs), renamed, folder flushed, and only
// then its records appended; a target rewritten in place is flushed before
// its new file goes; the logs flushed last.
void ExpectFlushOrder(const std::string& resultLog, const std::string& traceFile, int renamesDue) {
  std::map<int, std::string> open;          // descriptor: path
  std::map<std::string, dev_t> deviceOf;    // path: its file system, as opened
  std::set<std::string> written, flushed;   // new files
  std::set<std::string> renamedUnflushed;   // targets whose folder is not yet flushed
  std::set<std::string> rewrittenUnflushed; // targets written in place, not yet flushed
  std::set<std::string> unflushedLogs;
  int renames = 0;
  for (const Call& call : calls) {
    if (call.kind == Call::Open) open[call.fd] = call.path;
    if (call.kind == Call::Open) deviceOf[call.path] = call.device;
    std::string path = call.fd >= 0 ? open[call.fd] : call.path;
    bool temporary = path.find("/~pr") != std::string::npos;
    bool log = path == resultLog || path == traceFile;
    bool writes = call.kind == Call::Write || call.kind == Call::Clone;
    if (writes && temporary) {
      written.insert(path);
      flushed.erase(path);
    }
    if (call.kind == Call::Write && !temporary && !log) rewrittenUnflushed.insert(path);
    if (call.kind == Call::Fsync) rewrittenUnflushed.erase(path);
    if (call.kind == Call::Unlink && temporary) {
      EXPECT_TRUE(rewrittenUnflushed.empty()) << "the new file " << path << " went before "
                                              << *rewrittenUnflushed.begin() << " was flushed";
    }
    if (call.kind == Call::Fsync && temporary) flushed.insert(path);
    if (call.kind == Call::Syncfs && syncfsWritesBack) {
      for (const std::string& file : written)
        if (deviceOf[file] == call.device) flushed.insert(file);
      for (auto it = renamedUnflushed.begin(); it != renamedUnflushed.end();)
        it = deviceOf[*it] == call.device ? renamedUnflushed.erase(it) : ++it;
    }
    if (call.kind == Call::Fsync)
      for (auto it = renamedUnflushed.begin(); it != renamedUnflushed.end();)
        it = Model::FolderOf(*it) == path ? renamedUnflushed.erase(it) : ++it;
    if (call.kind == Call::Rename) {
      ++renames;
      EXPECT_TRUE(flushed.count(call.path)) << "renamed before its contents were flushed: " << call.other;
      renamedUnflushed.insert(call.other);
    }
    if (call.kind == Call::Write && path == resultLog) {
      EXPECT_TRUE(renamedUnflushed.empty()) << "a record appended before the folder of "
                                            << *renamedUnflushed.begin() << " was flushed";
    }
    if (call.kind == Call::Write && log) unflushedLogs.insert(path);
    if (call.kind == Call::Fsync && log) unflushedLogs.erase(path);
  }
  EXPECT_EQ(renames, renamesDue);
  EXPECT_TRUE(unflushedLogs.empty()) << "last records never flushed: " << *unflushedLogs.begin();
}

TEST_F(DurableRunTest, FlushesComeBeforeWhatReliesOnThem) {
  ASSERT_TRUE(CreateDirectoryA(Path("sub").c_str(), nullptr));
  for (const char* name : {"a.c", "b.c", "c.c", "sub/d.c"})
    WriteFixture(Path(name), "1\r\n2\r\n3\r\n");
  Run({"a.c", "b.c", "c.c", "sub/d.c"}, kListing);
  ASSERT_EQ(ReadFixture(Path("res_hits.txt")),
            "a.c 2 A\r\nb.c 1 B\r\nc.c 3 C\r\na.c 1 A1\r\nsub/d.c 2 D\r\nCompleted.\r\n");
  ExpectFlushOrder(Path("res_hits.txt"), TraceFile(), 4);  // a.c, named twice, is written once
  ExpectEveryCrashStateWhole();
}

// A target large enough to stay in its file while it is edited, its kept
// spans copied a window at a time, keeps the same order; where its
// unchanged blocks are shared with its new file, the clones come before the
// flush like any write. Its calls have `clones` clones at least.
void ExpectLargeTargetInOrder(DurableRunTest* test, const std::string& line, int clones) {
  std::string large;
  for (int n = 0; large.size() <= kLeftInFileBytes; ++n) large += std::to_string(n) + "\r\n";
  WriteFixture(test->Path("a.c"), large);
  WriteFixture(test->Path("b.c"), "1\r\n2\r\n3\r\n");
  test->Run({"a.c", "b.c"}, "a.c(2): " + line + "\r\nb.c(1): B\r\na.c(400000): 4000Y\r\n");
  ASSERT_EQ(ReadFixture(test->Path("res_hits.txt")),
            "a.c 2 " + line + "\r\nb.c 1 B\r\na.c 400000 4000Y\r\nCompleted.\r\n");
  int made = 0;
  for (const Call& call : calls) made += call.kind == Call::Clone;
  EXPECT_GE(made, clones);
  ExpectFlushOrder(test->Path("res_hits.txt"), test->TraceFile(), 2);
  test->ExpectEveryCrashStateWhole();
}

TEST_F(DurableRunTest, LargeTargetKeepsTheOrder) { ExpectLargeTargetInOrder(this, "A1", 0); }

// A line of the same length: the blocks before it, between the edits and
// after the last are shared.
TEST_F(DurableRunTest, LargeTargetSharingBlocksKeepsTheOrder) {
  std::string why = MountLoop("btrfs", dir, &mount);
  if (!why.empty()) GTEST_SKIP() << why;
  dir = mount.point;
  ExpectLargeTargetInOrder(this, "X", 2);
}

// Told it is on a FUSE mount, whose flush of the whole file system reaches
// no daemon, the run flushes every new file through its own descriptor
// before its rename, and once more after it (the daemon sees that flush,
// not the folder's), as it does on a file system it knows nothing of, or
// cannot learn; told ext4, one flush of the file system does for the
// batch's new files, and one more for its two folders after the moves. The
// model holds the faked file system to what it does.
TEST_F(DurableRunTest, EachFileSystemGetsTheFlushItHonours) {
  struct Case {
    const char* name;
    long type;
    bool syncfsWritesBack;
    int syncfsDue, ownFlushesDue;
  } cases[] = {
      {"ext4", EXT4_SUPER_MAGIC, true, 2, 0},
      {"FUSE", FUSE_SUPER_MAGIC, false, 0, 8},
      {"unknown", 0x12345678, false, 0, 8},
      {"not learnt", kUnlearnt, false, 0, 8},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    dir = PosixPath(MakeScratchDirectory());  // its folders are looked at afresh
    before.clear();
    ASSERT_TRUE(CreateDirectoryA(Path("sub").c_str(), nullptr));
    for (const char* name : {"a.c", "b.c", "c.c", "sub/d.c"})
      WriteFixture(Path(name), "1\r\n2\r\n3\r\n");
    fakedType = test.type;
    syncfsWritesBack = test.syncfsWritesBack;
    Run({"a.c", "b.c", "c.c", "sub/d.c"}, kListing);
    fakedType = 0;
    syncfsWritesBack = true;
    EXPECT_EQ(ReadFixture(Path("res_hits.txt")),
              "a.c 2 A\r\nb.c 1 B\r\nc.c 3 C\r\na.c 1 A1\r\nsub/d.c 2 D\r\nCompleted.\r\n");
    int syncfs = 0, ownFlushes = 0;
    std::map<int, std::string> open;
    for (const Call& call : calls) {
      if (call.kind == Call::Open) open[call.fd] = call.path;
      syncfs += call.kind == Call::Syncfs;
      ownFlushes += call.kind == Call::Fsync && open[call.fd].find("/~pr") != std::string::npos;
    }
    EXPECT_EQ(syncfs, test.syncfsDue);
    EXPECT_EQ(ownFlushes, test.ownFlushesDue);
    syncfsWritesBack = test.syncfsWritesBack;
    ExpectFlushOrder(Path("res_hits.txt"), TraceFile(), 4);
    ExpectEveryCrashStateWhole();
    syncfsWritesBack = true;
  }
}

// A flush costs a journal commit whatever it carries: small files share
// one by the batch of 64. Told ext4, 70 files in one folder take two
// flushes of the file system and two of the folder.
TEST_F(DurableRunTest, SmallFilesShareAFlushBySixtyFour) {
  std::vector<std::string> names;
  std::string listing, records;
  for (int i = 0; i < 70; ++i) {
    names.push_back("f" + std::to_string(i) + ".c");
    WriteFixture(Path(names.back()), "1\r\n");
    listing += names.back() + "(1): X\r\n";
    records += names.back() + " 1 X\r\n";
  }
  fakedType = EXT4_SUPER_MAGIC;
  Run(names, listing);
  fakedType = 0;
  ASSERT_EQ(ReadFixture(Path("res_hits.txt")), records + "Completed.\r\n");
  int syncfs = 0, folderFlushes = 0;
  std::map<int, std::string> open;
  for (const Call& call : calls) {
    if (call.kind == Call::Open) open[call.fd] = call.path;
    syncfs += call.kind == Call::Syncfs;
    folderFlushes += call.kind == Call::Fsync && open[call.fd] == dir;
  }
  EXPECT_EQ(syncfs, 2);
  EXPECT_EQ(folderFlushes, 3);  // after each batch, and with the logs at the end
  ExpectFlushOrder(Path("res_hits.txt"), TraceFile(), 70);
  ExpectEveryCrashStateWhole();
}

// Large files need no company: a batch ends once the files it replaces
// hold 64 MiB. Three files of 40 MiB (sparse, one line each, replaced by
// a short one) take two batches: the first two flushed by one flush of the
// file system, the third by its own, each batch's folder after it.
TEST_F(DurableRunTest, LargeFilesEndABatchByTheirBytes) {
  std::vector<std::string> names = {"a.c", "b.c", "c.c"};
  std::string listing;
  for (const std::string& name : names) {
    WriteSparseFixture(Path(name), "", 40u << 20, "\n");
    listing += name + "(1): X\r\n";
  }
  fakedType = EXT4_SUPER_MAGIC;
  workingDirectory = dir;
  calls.clear();
  WriteFixture(Path("hits.txt"), listing);
  UseOwnTraceFile(dir);
  char previous[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
  system = systemCalls;
  systemCalls.open = RecordOpen;
  systemCalls.fsync = RecordFsync;
  systemCalls.syncfs = RecordSyncfs;
  systemCalls.fstatfs = FakeFstatfs;
  RunListing(kGroupedRun, Path("patchrun").c_str(), Path("hits.txt").c_str());
  RestoreSystemCalls();
  SetCurrentDirectoryA(previous);
  fakedType = 0;
  for (const std::string& name : names) EXPECT_EQ(ReadFixture(Path(name)), "X\r\n") << name;
  int syncfs = 0, ownFlushes = 0, folderFlushes = 0;
  std::map<int, std::string> open;
  for (const Call& call : calls) {
    if (call.kind == Call::Open) open[call.fd] = call.path;
    syncfs += call.kind == Call::Syncfs;
    ownFlushes += call.kind == Call::Fsync && open[call.fd].find("/~pr") != std::string::npos;
    folderFlushes += call.kind == Call::Fsync && open[call.fd] == dir;
  }
  EXPECT_EQ(syncfs, 1);
  EXPECT_EQ(ownFlushes, 1);
  EXPECT_EQ(folderFlushes, 3);  // after each batch, and with the logs at the end
}

// Each line alone, as ReplaceLine takes it: every rename, not only a
// batch's, has its folder flushed before the line's record.
TEST_F(DurableRunTest, LineByLineRunFlushesEachFolderBeforeItsRecord) {
  ASSERT_TRUE(CreateDirectoryA(Path("sub").c_str(), nullptr));
  for (const char* name : {"a.c", "b.c", "c.c", "sub/d.c"})
    WriteFixture(Path(name), "1\r\n2\r\n3\r\n");
  Run({"a.c", "b.c", "c.c", "sub/d.c"}, kListing, kLineByLineRun);
  ASSERT_EQ(ReadFixture(Path("res_hits.txt")),
            "a.c 2 A\r\nb.c 1 B\r\nc.c 3 C\r\na.c 1 A1\r\nsub/d.c 2 D\r\nCompleted.\r\n");
  ExpectFlushOrder(Path("res_hits.txt"), TraceFile(), 5);
  ExpectEveryCrashStateWhole();
}

// A file of two hard links is rewritten in place: its new file, the one
// other copy of the new contents, stays until the rewrite is on the disk.
TEST_F(DurableRunTest, TargetRewrittenInPlaceIsFlushedBeforeItsNewFileGoes) {
  WriteFixture(Path("a.c"), "1\r\n2\r\n3\r\n");
  ASSERT_EQ(link(Path("a.c").c_str(), Path("h.c").c_str()), 0);
  Run({"a.c"}, "a.c(2): A\r\n");
  ASSERT_EQ(ReadFixture(Path("h.c")), "1\r\nA\r\n3\r\n");
  ASSERT_EQ(ReadFixture(Path("res_hits.txt")), "a.c 2 A\r\nCompleted.\r\n");
  ExpectFlushOrder(Path("res_hits.txt"), TraceFile(), 0);
  ExpectEveryCrashStateWhole();
}

// One batch over two file systems: each new file is on the disk of its own
// before it takes its target's place. Both are told to be ext4, whose one
// flush writes every file: the RAM disk would need none.
TEST_F(DurableRunTest, BatchOverTwoFileSystemsFlushesEach) {
  RamDirectory ram;
  ASSERT_FALSE(ram.path.empty());
  std::string far = ram.path + "/b.c";
  WriteFixture(Path("a.c"), "1\r\n2\r\n");
  WriteFixture(far, "1\r\n2\r\n");
  struct stat here, there;
  ASSERT_EQ(stat(dir.c_str(), &here), 0);
  ASSERT_EQ(stat(ram.path.c_str(), &there), 0);
  if (here.st_dev == there.st_dev) GTEST_SKIP() << "the RAM disk is this file system";
  fakedType = EXT4_SUPER_MAGIC;
  Run({"a.c", far}, "a.c(1): A\r\n" + far + "(2): B\r\n");
  fakedType = 0;
  ASSERT_EQ(ReadFixture(far), "1\r\nB\r\n");
  ASSERT_EQ(ReadFixture(Path("res_hits.txt")), "a.c 1 A\r\n" + far + " 2 B\r\nCompleted.\r\n");
  ExpectFlushOrder(Path("res_hits.txt"), TraceFile(), 2);
  ExpectEveryCrashStateWhole();
}

}  // namespace
