// A user who may write the target's folder, against a run as root: they
// rename a file of their own over the new file's name, or plant files at
// the names it may take. The target may end up theirs (they could always
// rename over it), but never with their contents under root's owner or
// set-id bits, and a name that holds their file is not moved over the
// target. Built only where the platform is POSIX.
#include "app/patch_run.h"
#include "app/replace_line.h"
#include "win32_over_posix/tests/system_call_faults.h"
#include "tests/posix/posix_support.h"
#include "tests/replace_line_logs.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <map>
#include <string>

namespace {

const char kAttacker[] = "patchrun-test";

// The unprivileged user, made here when it is missing; null without root.
const struct passwd* Attacker() {
  if (geteuid() != 0) return nullptr;
  if (!getpwnam(kAttacker))
    system("useradd --system --no-create-home --home-dir /nonexistent "
           "--shell /usr/sbin/nologin patchrun-test >/dev/null 2>&1");
  return getpwnam(kAttacker);
}

struct stat Stat(const std::string& path) {
  struct stat info = {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

struct SwappedNewFilePosixTest : testing::Test {
  std::string dir = PosixPath(MakeScratchDirectory());
  TestLogs logs;
  void SetUp() override { logs = LogsForReplaceLine((dir + "/res.txt").c_str()); }
  void TearDown() override { RestoreSystemCalls(); }
};

// A file of the attacker's own ("EVIL"), the `own`th, renamed over `name`
// in `folder`; a byte to `done` for each.
void SwapIn(const std::string& folder, const char* name, unsigned own, int done) {
  std::string mine = folder + "/own" + std::to_string(own);
  int fd = open(mine.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0755);
  if (fd < 0 || write(fd, "EVIL\n", 5) != 5 || close(fd) != 0) return;
  if (rename(mine.c_str(), (folder + "/" + name).c_str()) == 0) write(done, "s", 1);
}

// Opens of `name` in `folder` for reading and for writing; a byte to `done`
// for each try: 'o' where one worked, 'd' where both were refused, 'g' where
// the name was gone.
void OpenNewFile(const std::string& folder, const char* name, unsigned, int done) {
  std::string path = folder + "/" + name;
  bool gone = false, opened = false;
  for (int flags : {O_RDONLY, O_WRONLY}) {
    int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW);
    opened = opened || fd >= 0;
    gone = gone || (fd < 0 && errno == ENOENT);
    if (fd >= 0) close(fd);
  }
  write(done, opened ? "o" : gone ? "g" : "d", 1);
}

// As the attacker: on each `event` at a name "~pr*" in `folder`, `act`.
[[noreturn]] void Attack(const struct passwd* user, const std::string& folder, uint32_t event,
                         void (*act)(const std::string&, const char*, unsigned, int), int ready,
                         int done) {
  if (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0)
    _exit(2);
  int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, folder.c_str(), event) < 0) _exit(3);
  if (write(ready, "r", 1) != 1) _exit(4);
  char events[4096] __attribute__((aligned(8)));
  for (unsigned own = 0;; ++own) {
    ssize_t got = read(watch, events, sizeof events);
    if (got <= 0) _exit(5);
    for (char* at = events; at < events + got;) {
      const inotify_event* seen = reinterpret_cast<const inotify_event*>(at);
      at += sizeof *seen + seen->len;
      if (seen->len && strncmp(seen->name, "~pr", 3) == 0) act(folder, seen->name, own++, done);
    }
  }
}

// The attacker watches the folder of a root-owned set-user-id target for
// the new file's creation or for its writer's close, and swaps in a file
// of their own at once.
TEST_F(SwappedNewFilePosixTest, AttackerNeverGetsTheTargetsOwnerOrBits) {
  const struct passwd* user = Attacker();
  if (!user) GTEST_SKIP() << "needs root and a user of its own to attack as";
  RamDirectory ram;
  ASSERT_FALSE(ram.path.empty());
  ASSERT_EQ(chmod(ram.path.c_str(), 0777), 0);
  std::string target = ram.path + "/tool";
  // At its close the new file is in the target's place already: nothing to
  // swap. At its creation the name is swapped before the move.
  struct Case {
    uint32_t event;
    bool swaps;
  } cases[] = {{IN_CLOSE_WRITE, false}, {IN_CREATE, true}};
  for (const Case& test : cases) {
    uint32_t event = test.event;
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe2(done, O_NONBLOCK), 0);
    pid_t attacker = fork();
    if (attacker == 0) Attack(user, ram.path, event, SwapIn, ready[1], done[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    for (int run = 0; run < 10; ++run) {
      unlink(target.c_str());
      WriteFixture(target, "a\nb\n");
      ASSERT_EQ(chmod(target.c_str(), 04755), 0);
      bool replaced = ReplaceLine(target.c_str(), 1, "x\n") == 1;
      std::string now = ReadFixture(target);
      struct stat info = Stat(target);
      if (replaced) {
        EXPECT_EQ(now, "x\nb\n") << "run " << run << ", event " << event;
      }
      if (now != "EVIL\n") continue;
      EXPECT_NE(info.st_uid, 0u) << "the attacker's file became root's, run " << run;
      EXPECT_EQ(info.st_mode & 06000, 0u) << "the attacker's file got set-id bits, run " << run;
    }
    usleep(100000);
    kill(attacker, SIGKILL);
    waitpid(attacker, nullptr, 0);
    int swaps = 0;
    while (read(done[0], &byte, 1) == 1) ++swaps;
    EXPECT_EQ(swaps > 0, test.swaps) << swaps << " swaps, event " << event;
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
    system(("rm -f '" + ram.path + "'/~pr* '" + ram.path + "'/own*").c_str());
  }
}

// The attacker's answers, as the run's first write to each new file waits
// for one: the attacker has tried the new file, just made, before it holds
// a byte.
int answers = -1;
std::string tries;
SystemCallTable runnersCalls;
ssize_t WriteAfterTheTry(int fd, const void* bytes, size_t count) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = readlink(link, path, sizeof path - 1);
  std::string name = length > 0 ? std::string(path, static_cast<size_t>(length)) : "";
  struct pollfd wait = {answers, POLLIN, 0};
  char answer;
  if (name.find("/~pr") != std::string::npos && lseek(fd, 0, SEEK_CUR) == 0 &&
      poll(&wait, 1, 5000) == 1 && read(answers, &answer, 1) == 1)
    tries += answer;
  return runnersCalls.write(fd, bytes, count);
}

// The new file is the runner's alone from its creation on: another user
// who sees it made, in a folder they may write, opens it neither to read
// nor to write, though the target is theirs to read.
TEST_F(SwappedNewFilePosixTest, AttackerOpensNoNewFile) {
  const struct passwd* user = Attacker();
  if (!user) GTEST_SKIP() << "needs root and a user of its own to attack as";
  RamDirectory ram;
  ASSERT_FALSE(ram.path.empty());
  ASSERT_EQ(chmod(ram.path.c_str(), 0777), 0);
  std::string target = ram.path + "/t.c";
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe2(done, O_NONBLOCK), 0);
  pid_t attacker = fork();
  if (attacker == 0) Attack(user, ram.path, IN_CREATE, OpenNewFile, ready[1], done[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  answers = done[0];
  tries.clear();
  runnersCalls = systemCalls;
  systemCalls.write = WriteAfterTheTry;
  const int kRuns = 5;
  for (int run = 0; run < kRuns; ++run) {
    WriteFixture(target, "a\nb\n");
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    EXPECT_EQ(ReplaceLine(target.c_str(), 1, "x\n"), 1) << "run " << run;
    EXPECT_EQ(ReadFixture(target), "x\nb\n") << "run " << run;
  }
  RestoreSystemCalls();
  kill(attacker, SIGKILL);
  waitpid(attacker, nullptr, 0);
  EXPECT_EQ(tries, std::string(kRuns, 'd'));
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

// When the run gives the new file the target's mode, another file,
// `planted`, is renamed by whoever may write the folder over `swapped`, or
// over the new file's name where that is empty.
std::string planted, swapped;
SystemCallTable ownCalls;

int SwapAtChmod(int fd, mode_t mode) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = readlink(link, path, sizeof path - 1);
  std::string name = length > 0 ? std::string(path, static_cast<size_t>(length)) : "";
  if (name.find("/~pr") != std::string::npos) {
    rename(planted.c_str(), swapped.empty() ? name.c_str() : swapped.c_str());
    systemCalls.fchmod = ownCalls.fchmod;
  }
  return ownCalls.fchmod(fd, mode);
}

// The new file's name taken by another file just before the move: nothing
// is moved over the target, which keeps its contents and gets no record,
// and the planted file is left as it is.
TEST_F(SwappedNewFilePosixTest, NameHoldingAnotherFileIsNotMoved) {
  std::string target = dir + "/t.c";
  planted = dir + "/planted";
  swapped = "";
  WriteFixture(target, "a\nb\n");
  WriteFixture(planted, "PLANTED\n");
  ASSERT_EQ(chmod(planted.c_str(), 0604), 0);
  ownCalls = systemCalls;
  systemCalls.fchmod = SwapAtChmod;
  EXPECT_EQ(ReplaceLine(target.c_str(), 1, "x\n"), 0);
  RestoreSystemCalls();
  EXPECT_EQ(ReadFixture(target), "a\nb\n");
  std::string kept;
  for (const std::string& name : NamesIn(dir))
    if (name.compare(0, 3, "~pr") == 0) kept = dir + "/" + name;
  ASSERT_FALSE(kept.empty()) << "the planted file was removed";
  EXPECT_EQ(ReadFixture(kept), "PLANTED\n");
  EXPECT_EQ(Stat(kept).st_mode & 07777, 0604u);
  EXPECT_EQ(ReadFixture(dir + "/res.txt").find("t.c(1)"), std::string::npos)
      << ReadFixture(dir + "/res.txt");
}

// The target's name taken by another file after the hold was checked: the
// new file gets the held file's attributes, none of the planted file's.
TEST_F(SwappedNewFilePosixTest, TargetSwappedLendsNoAttributes) {
  std::string target = dir + "/t.c";
  planted = dir + "/planted";
  swapped = target;
  WriteFixture(target, "a\nb\n");
  ASSERT_EQ(setxattr(target.c_str(), "user.origin", "held", 4, 0), 0);
  WriteFixture(planted, "PLANTED\n");
  ASSERT_EQ(setxattr(planted.c_str(), "user.origin", "planted", 7, 0), 0);
  ASSERT_EQ(setxattr(planted.c_str(), "user.planted", "1", 1, 0), 0);
  ownCalls = systemCalls;
  systemCalls.fchmod = SwapAtChmod;
  EXPECT_EQ(ReplaceLine(target.c_str(), 1, "x\n"), 1);
  RestoreSystemCalls();
  EXPECT_EQ(ReadFixture(target), "x\nb\n");
  char value[64];
  ssize_t length = getxattr(target.c_str(), "user.origin", value, sizeof value);
  EXPECT_EQ(length > 0 ? std::string(value, static_cast<size_t>(length)) : "", "held");
  EXPECT_LT(getxattr(target.c_str(), "user.planted", value, sizeof value), 0);
}

// Names a run made before took from its process id and a count: planted
// ahead for this process, links among them, they stop no replacement and
// none is touched.
TEST_F(SwappedNewFilePosixTest, PlantedNamesStopNoRun) {
  std::string target = dir + "/t.c", aim = dir + "/aim";
  WriteFixture(target, "a\nb\n");
  WriteFixture(aim, "kept\n");
  char name[64];
  for (unsigned n = 0; n < 4096; ++n) {
    snprintf(name, sizeof name, "/~pr%lx-%u.tmp", static_cast<unsigned long>(getpid()), n);
    std::string path = dir + name;
    ASSERT_EQ(n % 2 ? symlink(aim.c_str(), path.c_str()) : link(aim.c_str(), path.c_str()), 0)
        << path;
  }
  EXPECT_EQ(ReplaceLine(target.c_str(), 1, "x\n"), 1);
  EXPECT_EQ(ReadFixture(target), "x\nb\n");
  EXPECT_EQ(ReadFixture(aim), "kept\n");
  int kept = 0;
  for (const std::string& name : NamesIn(dir)) kept += name.compare(0, 3, "~pr") == 0;
  EXPECT_EQ(kept, 4096);
}

// The random source giving the same bytes for the first `sameDraws`
// draws, as if someone had guessed them, then others.
int sameDraws;
ssize_t GuessedRandomBytes(void* buffer, size_t length, unsigned int) {
  memset(buffer, sameDraws-- > 0 ? 0 : 0x5a, length);
  return static_cast<ssize_t>(length);
}

// The name those bytes make planted: a run draws again until a name is
// free; where none is, it says so on standard error and writes nothing.
TEST_F(SwappedNewFilePosixTest, TakenNamesAreDrawnAgainOrTold) {
  struct Case {
    int sameDraws;
    bool replaced;
  } cases[] = {{3, true}, {1000, false}};
  std::string target = dir + "/t.c", told = dir + "/told";
  WriteFixture(dir + "/~pr0000000000", "planted\n");
  for (const Case& test : cases) {
    WriteFixture(target, "a\nb\n");
    sameDraws = test.sameDraws;
    systemCalls.getrandom = GuessedRandomBytes;
    fflush(stderr);
    int saved = dup(2), into = open(told.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(into, 0);
    dup2(into, 2);
    bool replaced = ReplaceLine(target.c_str(), 1, "x\n") == 1;
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(into);
    RestoreSystemCalls();
    EXPECT_EQ(replaced, test.replaced) << test.sameDraws;
    EXPECT_EQ(ReadFixture(target), test.replaced ? "x\nb\n" : "a\nb\n");
    EXPECT_EQ(ReadFixture(dir + "/~pr0000000000"), "planted\n");
    std::string line = "patchrun: no new file could be made beside " + target +
                       ": every name tried is taken\n";
    EXPECT_EQ(ReadFixture(told), test.replaced ? "" : line) << test.sameDraws;
  }
}

std::map<std::string, int> opens;
int CountOpen(const char* path, int flags, mode_t mode) {
  ++opens[path];
  return ownCalls.open(path, flags, mode);
}

// Each new file is opened once, by its creation: its flush, owner, mode and
// move all go through that descriptor. The figure printed is what
// docs/benchmarks.md states: the system-call table's calls per target of a
// run of small files, allocations aside.
TEST_F(SwappedNewFilePosixTest, EachNewFileIsOpenedOnce) {
  const int kTargets = 32;
  std::string listing;
  for (int n = 0; n < kTargets; ++n) {
    std::string name = "f" + std::to_string(n) + ".c";
    WriteFixture(dir + "/" + name, "1\n2\n3\n");
    listing += name + "(2): X\r\n";
  }
  WriteFixture(dir + "/hits.txt", listing);
  RestoreSystemCalls();
  opens.clear();
  ownCalls = systemCalls;
  systemCalls.open = CountOpen;
  PatchRunAt((dir + "/patchrun").c_str(), (dir + "/hits.txt").c_str());
  int calls = 0;
  for (int kind = 0; kind < kSystemCallKinds; ++kind) {
    SystemCall call = static_cast<SystemCall>(kind);
    bool allocates = call == SystemCall::Malloc || call == SystemCall::Calloc ||
                     call == SystemCall::Realloc;
    if (!allocates) calls += SystemCallCount(call);
  }
  RestoreSystemCalls();
  int made = 0;
  for (const auto& opened : opens) {
    if (opened.first.find("/~pr") == std::string::npos) continue;
    ++made;
    EXPECT_EQ(opened.second, 1) << opened.first;
  }
  EXPECT_EQ(made, kTargets);
  EXPECT_EQ(ReadFixture(dir + "/f0.c"), "1\nX\r\n3\n");
  printf("[ figure ] %.1f system-table calls per target, %d targets\n",
         static_cast<double>(calls) / kTargets, kTargets);
}

}  // namespace
