// Every failure branch of the file door and of the one-step replacement,
// reached by making the POSIX layer's system calls fail on purpose: what
// must hold each time is the old file whole, no temporary file left, the
// result 0 and no record claiming success. Built only where the platform is
// POSIX: Windows' own calls offer no such seam.
#include "app/patch_run.h"
#include "app/records.h"
#include "app/replace_line.h"
#include "patchlib/files/file_io.h"
#include "patchlib/files/global_block.h"
#include "patchlib/files/log_append.h"
#include "win32_over_posix/tests/system_call_faults.h"
#include "tests/posix/posix_support.h"
#include "tests/replace_line_logs.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>

namespace {

struct FaultTest : testing::Test {
  std::string dir = PosixPath(MakeScratchDirectory());
  std::string Path(const char* name) { return dir + "/" + name; }
  void TearDown() override { RestoreSystemCalls(); }
  std::set<std::string> Names() { return NamesIn(dir); }
};

struct ReadCase {
  const char* fault;
  std::function<void()> plan;
};

// Each whole-file read, for each way a read can go wrong: 0, no buffer.
TEST_F(FaultTest, ReadsGiveNothingWhenTheSystemFails) {
  std::string path = Path("f");
  WriteFixture(path, "contents");
  const ReadCase faults[] = {
      // Whole files and ranges are read where they lie, into a buffer as it goes.
      {"the end comes early",
       [] {
         ShortenSystemCall(SystemCall::Pread, 1, 0);
         ShortenSystemCall(SystemCall::Read, 1, 0);
       }},
      {"the read fails",
       [] {
         FailSystemCall(SystemCall::Pread, 1, EIO);
         FailSystemCall(SystemCall::Read, 1, EIO);
       }},
      {"the lock cannot be taken", [] { FailSystemCall(SystemCall::Flock, 1, ENOLCK); }},
      {"the open fails", [] { FailSystemCall(SystemCall::Open, 1, EMFILE); }},
      // The open's own look comes first.
      {"the size cannot be had", [] { FailSystemCall(SystemCall::Fstat, 2, EIO); }},
  };
  for (const ReadCase& fault : faults) {
    SCOPED_TRACE(fault.fault);
    BYTE* buffer = nullptr;
    char into[16];
    fault.plan();
    EXPECT_EQ(ReadWholeFile(&buffer, path.c_str()), 0u);
    fault.plan();
    EXPECT_EQ(ReadFilePrefix(&buffer, path.c_str(), 4), 0u);
    fault.plan();
    EXPECT_EQ(ReadFileRange(&buffer, path.c_str(), 1, 4), 0u);
    fault.plan();
    EXPECT_EQ(ReadFileInto(path.c_str(), into), 0u);
    EXPECT_EQ(buffer, nullptr);
    RestoreSystemCalls();
  }
  EXPECT_EQ(GetFileSizeByName(path.c_str()), 8u);
}

TEST_F(FaultTest, ReadsInPiecesStillReadWhole) {
  std::string path = Path("f");
  WriteFixture(path, "contents");
  ShortenSystemCall(SystemCall::Pread, 1, 3);
  BYTE* buffer = nullptr;
  ASSERT_EQ(ReadWholeFile(&buffer, path.c_str()), 8u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "contents");
  delete[] buffer;
}

// A range is read where it lies, by one positioned read: no seek, which
// could fail or leave the handle elsewhere.
TEST_F(FaultTest, RangeReadReadsAtItsPlaceWithoutASeek) {
  std::string path = Path("f");
  WriteFixture(path, "contents");
  int seeks = SystemCallCount(SystemCall::Lseek);
  BYTE* buffer = nullptr;
  ASSERT_EQ(ReadFileRange(&buffer, path.c_str(), 2, 3), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "nte");
  EXPECT_EQ(SystemCallCount(SystemCall::Lseek), seeks);
  delete[] buffer;
}

int heldLocks;

// A file that another process holds for good.
int HeldForGood(int, int) {
  ++heldLocks;
  errno = EWOULDBLOCK;
  return -1;
}

// A lock held elsewhere for a moment is waited for; one held for good is a
// sharing violation once the wait is over. A lock refused for any other
// reason fails the open at once.
TEST_F(FaultTest, LockHeldElsewhereIsWaitedForThenASharingViolation) {
  std::string path = Path("f");
  WriteFixture(path, "x");
  int locks = SystemCallCount(SystemCall::Flock);
  FailSystemCall(SystemCall::Flock, 1, EWOULDBLOCK);
  FailSystemCall(SystemCall::Flock, 2, EWOULDBLOCK);
  HANDLE file = OpenForRead(path.c_str());
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  CloseFile(file);
  EXPECT_EQ(SystemCallCount(SystemCall::Flock), locks + 3);
  RestoreSystemCalls();
  FailSystemCall(SystemCall::Flock, 1, ENOLCK);
  EXPECT_EQ(OpenForRead(path.c_str()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(SystemCallCount(SystemCall::Flock), 1);
  systemCalls.flock = HeldForGood;
  heldLocks = 0;
  EXPECT_EQ(OpenForRead(path.c_str()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_GT(heldLocks, 10);
}

std::string movedIn, movedOnto;

// Another program renames a file into the name just before the lock.
int RenameIntoTheNameFirst(int fd, int operation) {
  if (!movedIn.empty()) {
    EXPECT_EQ(rename(movedIn.c_str(), movedOnto.c_str()), 0);
  }
  movedIn.clear();
  return flock(fd, operation);
}

// The lock then holds a file the name no longer reaches: the name is
// opened again, and the handle is the file the name holds.
TEST_F(FaultTest, FileRenamedIntoTheNameBeforeTheLockIsOpenedAgain) {
  WriteFixture(Path("f"), "old");
  WriteFixture(Path("n"), "new");
  movedIn = Path("n");
  movedOnto = Path("f");
  systemCalls.flock = RenameIntoTheNameFirst;
  HANDLE file = CreateFileA(Path("f").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  RestoreSystemCalls();
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(movedIn.empty());
  char bytes[8];
  DWORD done = 0;
  EXPECT_TRUE(ReadBytes(file, bytes, sizeof bytes, &done));
  EXPECT_EQ(std::string(bytes, done), "new");
  EXPECT_TRUE(CloseFile(file));
}

// What a second open racing the one under test shows at each of the first
// looks for marks: whether it has marks there still.
bool racerMarked[2];
int looks;

int RacingLooks(int fd, int command, struct flock* lock) {
  int result = fcntl(fd, command, lock);
  if (command != F_OFD_GETLK || result != 0) return result;
  if (looks < 2 && racerMarked[looks]) lock->l_type = F_RDLCK;
  ++looks;
  return result;
}

struct RaceCase {
  const char* what;
  bool markedAgain;  // at the second look
  bool opened;
  int looks;
};

// An open that sees another's marks takes its own away and looks again: it
// is refused only when they are still there; when they are gone (the other
// took them away, having seen this one's) it starts over, marks and all.
TEST_F(FaultTest, MarksSeenAtOnceAreLookedAtAgain) {
  std::string path = Path("f");
  WriteFixture(path, "x");
  const RaceCase cases[] = {
      {"the other keeps its marks", true, false, 2},
      {"the other takes its marks away", false, true, 3},
  };
  for (const RaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    racerMarked[0] = true;
    racerMarked[1] = c.markedAgain;
    looks = 0;
    systemCalls.fcntlLock = RacingLooks;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = GetLastError();
    RestoreSystemCalls();
    EXPECT_EQ(looks, c.looks);
    ASSERT_EQ(file != INVALID_HANDLE_VALUE, c.opened);
    if (!c.opened) {
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
      continue;
    }
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "the marks were put again";
    CloseHandle(file);
  }
}

// A lock that cannot be taken for any reason but another open fails the
// call at once, and leaves nothing held.
TEST_F(FaultTest, ShareLockThatCannotBeTakenFailsTheCall) {
  std::string path = Path("f");
  WriteFixture(path, "x");
  FailSystemCall(SystemCall::FcntlLock, 1, ENOLCK);
  EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  FailSystemCall(SystemCall::FcntlLock, 1, ENOLCK);
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  EXPECT_EQ(ReadFixture(path), "x");
}

struct CloseCase {
  const char* what;
  int error;
  BOOL closed;
  DWORD reported;  // when not closed
};

// A close that reports a lost write fails; one that a signal interrupted
// has closed and lost nothing. The handle is gone either way.
TEST_F(FaultTest, CloseReportsALostWriteNotAnInterruption) {
  const CloseCase cases[] = {
      {"a lost write", ENOSPC, FALSE, ERROR_DISK_FULL},
      {"a signal", EINTR, TRUE, ERROR_SUCCESS},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE file = CreateForWrite(Path("f").c_str());
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FailSystemCall(SystemCall::Close, 1, c.error);
    EXPECT_EQ(CloseFile(file), c.closed);
    if (!c.closed) {
      EXPECT_EQ(GetLastError(), c.reported);
    }
    EXPECT_FALSE(CloseFile(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    RestoreSystemCalls();
  }
}

struct WriteCase {
  const char* fault;
  std::function<void()> plan;
};

const WriteCase kWriteFaults[] = {
    {"the disk fills midway",
     [] {
       ShortenSystemCall(SystemCall::Write, 1, 3);
       FailSystemCall(SystemCall::Write, 2, ENOSPC);
     }},
    {"the close reports a lost write", [] { FailSystemCall(SystemCall::Close, 1, EIO); }},
    {"the open fails", [] { FailSystemCall(SystemCall::Open, 1, EACCES); }},
};

TEST_F(FaultTest, WholeFileWritesAndAppendsGiveZeroWhenTheSystemFails) {
  std::string path = Path("f");
  for (const WriteCase& fault : kWriteFaults) {
    SCOPED_TRACE(fault.fault);
    fault.plan();
    EXPECT_EQ(WriteWholeFile(path.c_str(), "new contents", 12), 0u);
    RestoreSystemCalls();
    WriteFixture(path, "old");
    fault.plan();
    EXPECT_EQ(AppendToFile(path.c_str(), "new contents", 12), 0u);
    RestoreSystemCalls();
  }
  FailSystemCall(SystemCall::Lseek, 1, EIO);
  EXPECT_EQ(AppendToFile(path.c_str(), "more", 4), 0u);
  RestoreSystemCalls();
  EXPECT_EQ(ReadFixture(path), "old");
}

// A log append reports only whether its file opened: a failed write or seek
// still gives 1, a failed open 0, and a record is never half-claimed by a
// second try.
TEST_F(FaultTest, LogAppendsReportOnlyTheOpen) {
  std::string path = Path("log");
  FailSystemCall(SystemCall::Open, 1, EACCES);
  EXPECT_EQ(AppendText(path.c_str(), "a"), 0);
  FailSystemCall(SystemCall::Open, 1, EMFILE);
  EXPECT_EQ(AppendRecord(path.c_str(), "%d", 5), 0);
  EXPECT_FALSE(FixtureExists(path));
  FailSystemCall(SystemCall::Write, 1, ENOSPC);
  EXPECT_EQ(AppendText(path.c_str(), "lost"), 1);
  FailSystemCall(SystemCall::Lseek, 1, EIO);
  EXPECT_EQ(AppendLogRecord(path.c_str(), "%s", "unplaced"), 1);
  RestoreSystemCalls();
  EXPECT_EQ(ReadFixture(path), "");
  EXPECT_EQ(AppendLogInt(path.c_str(), 7), 1);
  EXPECT_EQ(ReadFixture(path), " 7\r\n");
}

TEST_F(FaultTest, BlockThatCannotBeHadIsNotInUse) {
  GlobalBlock block = {};
  FailSystemCall(SystemCall::Calloc, 1, ENOMEM);
  EXPECT_EQ(BlockAlloc(&block, GMEM_ZEROINIT, 100), 0);
  EXPECT_EQ(block.inUse, 0);
  FailSystemCall(SystemCall::Malloc, 1, ENOMEM);
  EXPECT_EQ(BlockAlloc(&block, GMEM_FIXED, 100), 0);
  EXPECT_EQ(block.inUse, 0);
  EXPECT_EQ(BlockFree(&block), 0);
  GlobalBlock source = {};
  ASSERT_EQ(BlockAlloc(&source, GMEM_ZEROINIT, 300), 1);
  FailSystemCall(SystemCall::Calloc, 1, ENOMEM);
  EXPECT_EQ(BlockDuplicate(source, &block), nullptr);
  EXPECT_EQ(block.inUse, 0);
  EXPECT_EQ(BlockFree(&source), 1);
}

TEST_F(FaultTest, RefusedGrowthKeepsTheOldBlock) {
  GlobalBlock block = {};
  ASSERT_EQ(BlockAlloc(&block, GMEM_MOVEABLE | GMEM_ZEROINIT, 300), 1);
  memset(block.data, 'k', 300);
  FailSystemCall(SystemCall::Realloc, 1, ENOMEM);
  EXPECT_EQ(BlockResize(&block, 1 << 20), 0);
  EXPECT_EQ(block.inUse, 1);
  EXPECT_EQ(BlockSize(block), 300u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data), 300), std::string(300, 'k'));
  EXPECT_EQ(BlockFree(&block), 1);
}

// Without a block, or read short, the file is closed again and no block
// stays in use.
TEST_F(FaultTest, ReadToBlockFailuresLeaveNoBlock) {
  std::string path = Path("f");
  WriteFixture(path, std::string(1000, 'b'));
  const ReadCase faults[] = {
      {"no memory", [] { FailSystemCall(SystemCall::Calloc, 1, ENOMEM); }},
      {"the end comes early", [] { ShortenSystemCall(SystemCall::Read, 1, 0); }},
      {"the read fails", [] { FailSystemCall(SystemCall::Read, 1, EIO); }},
  };
  for (const ReadCase& fault : faults) {
    SCOPED_TRACE(fault.fault);
    GlobalBlock block = {};
    fault.plan();
    EXPECT_EQ(ReadFileToBlock(&block, GMEM_ZEROINIT, path.c_str()), 0u);
    RestoreSystemCalls();
    EXPECT_EQ(block.inUse, 0);
    EXPECT_EQ(GetFileSizeByName(path.c_str()), 1000u);
  }
}

// The one-step replacement, one fault at a time.
struct ReplaceCase {
  const char* fault;
  std::function<void()> plan;
  bool notRead;  // the target's read fails: a "not read" record
};

struct ReplaceFaultTest : FaultTest {
  std::string target = Path("t.txt");
  std::string log = Path("res.txt");
  std::string old = std::string(200000, 'o') + "\n" + "last\n";
  TestLogs logs;
  void SetUp() override { logs = LogsForReplaceLine(log.c_str()); }
  void Check(const ReplaceCase& fault, const std::set<std::string>& names) {
    SCOPED_TRACE(fault.fault);
    WriteFixture(target, old);
    DeleteFileA(log.c_str());
    fault.plan();
    EXPECT_EQ(ReplaceLine(target.c_str(), 2, "new\n"), 0);
    RestoreSystemCalls();
    EXPECT_TRUE(ReadFixture(target) == old);
    EXPECT_EQ(Names(), names);
    std::string record = fault.notRead ? "not read " + target + "\n" : "<missing>";
    EXPECT_EQ(ReadFixture(log), record);
  }
};

// A folder where no new file can be made, whatever the name tried.
int RefuseCreation(const char* path, int flags, mode_t mode) {
  if (flags & O_CREAT) {
    errno = EACCES;
    return -1;
  }
  return open(path, flags, mode);
}

// Counted from the replacement's start: the target's hold takes lock 1 and
// keeps it to the end; the new file takes lock 2, its one write and flush 1.
TEST_F(ReplaceFaultTest, EveryFailureLeavesTheOldFileWhole) {
  const ReplaceCase faults[] = {
      {"the target reads short",
       [] {
         ShortenSystemCall(SystemCall::Pread, 1, 4096);
         ShortenSystemCall(SystemCall::Pread, 2, 0);
       },
       true},
      {"the target cannot be locked", [] { FailSystemCall(SystemCall::Flock, 1, ENOLCK); },
       true},
      {"no new file can be made", [] { systemCalls.open = RefuseCreation; }, false},
      {"the disk fills midway",
       [] {
         ShortenSystemCall(SystemCall::Write, 1, 1000);
         FailSystemCall(SystemCall::Write, 2, ENOSPC);
       },
       false},
      {"the new file's flush reports a lost write",
       [] { FailSystemCall(SystemCall::Fsync, 1, EIO); }, false},
      {"the permission bits cannot be set", [] { FailSystemCall(SystemCall::Fchmod, 1, EIO); },
       false},
      {"the attributes cannot be listed", [] { FailSystemCall(SystemCall::Flistxattr, 1, EIO); },
       false},
      {"the rename fails", [] { FailSystemCall(SystemCall::Rename, 1, EIO); }, false},
      {"the rename would cross file systems", [] { FailSystemCall(SystemCall::Rename, 1, EXDEV); },
       false},
  };
  for (const ReplaceCase& fault : faults)
    Check(fault, fault.notRead ? std::set<std::string>{"t.txt", "res.txt"}
                               : std::set<std::string>{"t.txt"});
}

// A target left in the file while its lines are found and its kept spans
// copied: a read that fails in either, or a full disk midway, leaves it
// whole. Reads: the window that holds line 2, the one of its last byte,
// then the kept spans a window at a time.
TEST_F(ReplaceFaultTest, FileLeftInItsPlaceStaysWholeWhenACopyFails) {
  std::string line(63, 'l');
  line += "\n";
  for (DWORD size = 0; size <= kLeftInFileBytes; size += 64) old += line;
  const ReplaceCase faults[] = {
      {"the first window cannot be read", [] { FailSystemCall(SystemCall::Pread, 1, EIO); }, false},
      {"the last byte cannot be read", [] { FailSystemCall(SystemCall::Pread, 2, EIO); }, false},
      {"a kept span reads short", [] { ShortenSystemCall(SystemCall::Pread, 4, 0); }, false},
      {"a kept span cannot be read", [] { FailSystemCall(SystemCall::Pread, 5, EIO); }, false},
      {"the disk fills midway", [] { FailSystemCall(SystemCall::Write, 4, ENOSPC); }, false},
  };
  for (const ReplaceCase& fault : faults) Check(fault, std::set<std::string>{"t.txt"});
}

// A new file whose lock cannot be taken goes at once; the next name serves.
TEST_F(ReplaceFaultTest, NewFileThatCannotBeLockedMakesWayForTheNext) {
  WriteFixture(target, "a\nb\n");
  FailSystemCall(SystemCall::Flock, 2, EWOULDBLOCK);
  EXPECT_EQ(ReplaceLine(target.c_str(), 2, "x\n"), 1);
  RestoreSystemCalls();
  EXPECT_EQ(ReadFixture(target), "a\nx\n");
  EXPECT_EQ(Names(), std::set<std::string>{"t.txt"});
}

// An attribute the runner may not give a new file: the file is rewritten in
// place instead, and keeps it.
TEST_F(ReplaceFaultTest, AttributeThatCannotBeCarriedMakesAnInPlaceRewrite) {
  WriteFixture(target, "a\nb\n");
  ASSERT_EQ(setxattr(target.c_str(), "user.origin", "kept", 4, 0), 0);
  struct stat before;
  ASSERT_EQ(stat(target.c_str(), &before), 0);
  FailSystemCall(SystemCall::Fsetxattr, 1, EPERM);
  EXPECT_EQ(ReplaceLine(target.c_str(), 2, "x\n"), 1);
  RestoreSystemCalls();
  struct stat after;
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadFixture(target), "a\nx\n");
  EXPECT_EQ(Names(), std::set<std::string>{"t.txt"});
}

// With a second hard link the file is rewritten in place; what fails before
// its first byte changes (its open for writing, the room, the flush of the
// folder that keeps the new file) leaves it whole. Opens: the hold, the new
// file, then the target; flushes: the new file's, then the folder's.
TEST_F(ReplaceFaultTest, InPlaceRewriteRefusesBeforeAByteChanges) {
  WriteFixture(target, old);
  ASSERT_EQ(link(target.c_str(), Path("other").c_str()), 0);
  const ReplaceCase faults[] = {
      {"the disk has no room", [] { FailSystemCall(SystemCall::Fallocate, 1, ENOSPC); }, false},
      {"the target cannot be opened for writing",
       [] { FailSystemCall(SystemCall::Open, 3, EIO); }, false},
      {"the folder cannot be flushed", [] { FailSystemCall(SystemCall::Fsync, 2, EIO); }, false},
  };
  for (const ReplaceCase& fault : faults) Check(fault, {"other", "t.txt"});
}

// A failure midway through an in-place rewrite cannot keep the old
// contents; the new file then stays, with the complete new contents.
// Closes: the folder's flush, then the target (the new file stays open).
TEST_F(ReplaceFaultTest, TornInPlaceRewriteKeepsTheNewContents) {
  WriteFixture(target, old);
  ASSERT_EQ(link(target.c_str(), Path("other").c_str()), 0);
  const ReplaceCase faults[] = {
      {"the second piece fails", [] { FailSystemCall(SystemCall::Write, 3, EIO); }, false},
      {"the close reports a lost write", [] { FailSystemCall(SystemCall::Close, 2, EIO); }, false},
  };
  std::string expected = std::string(200000, 'o') + "\n" + "new\n";
  for (const ReplaceCase& fault : faults) {
    SCOPED_TRACE(fault.fault);
    WriteFixture(target, old);
    fault.plan();
    EXPECT_EQ(ReplaceLine(target.c_str(), 2, "new\n"), 0);
    RestoreSystemCalls();
    std::set<std::string> names = Names();
    ASSERT_EQ(names.size(), 3u);
    names.erase("other");
    names.erase("t.txt");
    std::string kept = *names.begin();
    EXPECT_EQ(kept.compare(0, 3, "~pr"), 0) << kept;
    EXPECT_TRUE(ReadFixture(Path(kept.c_str())) == expected);
    DeleteFileA(Path(kept.c_str()).c_str());
  }
}

// The whole run: a target that cannot be replaced gets no record that says
// it was.
TEST_F(ReplaceFaultTest, RunRecordsNoReplacementThatFailed) {
  WriteFixture(target, "a\nb\n");
  std::string listing = Path("hits.txt");
  WriteFixture(listing, "t.txt(1): x\r\n");
  FailSystemCall(SystemCall::Rename, 1, EIO);
  PatchRunAt(Path("patchrun").c_str(), listing.c_str());
  RestoreSystemCalls();
  EXPECT_EQ(ReadFixture(target), "a\nb\n");
  EXPECT_EQ(ReadFixture(Path("res_hits.txt")), "Completed.\r\n");
  EXPECT_EQ(Names(), (std::set<std::string>{"hits.txt", "res_hits.txt", "t.txt"}));
}

struct LostRecordCase {
  const char* fault;
  SystemCall call;
  int nth;  // the ResultLog's, in its first flush, after the target's write
  int error;
};

// The whole run: an edit in its file whose record cannot be written in
// full is said, not dropped in silence.
TEST_F(ReplaceFaultTest, RunSaysARecordItCouldNotWrite) {
  const LostRecordCase faults[] = {
      {"the write fails", SystemCall::Write, 2, ENOSPC},
      {"the end cannot be found", SystemCall::Lseek, 2, EIO},
  };
  std::string listing = Path("hits.txt");
  WriteFixture(listing, "t.txt(1): x\r\n");
  for (const LostRecordCase& fault : faults) {
    SCOPED_TRACE(fault.fault);
    WriteFixture(target, "a\nb\n");
    DeleteFileA(Path("res_hits.txt").c_str());
    testing::internal::CaptureStderr();
    FailSystemCall(fault.call, fault.nth, fault.error);
    PatchRunAt(Path("patchrun").c_str(), listing.c_str());
    RestoreSystemCalls();
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFixture(target), "x\r\nb\n");
    EXPECT_EQ(ReadFixture(Path("res_hits.txt")), "Completed.\r\n");
    EXPECT_EQ(told.find("patchrun: cannot write the ResultLog "), 0u) << told;
    EXPECT_NE(told.find("(records of this run are lost)"), std::string::npos) << told;
  }
}

}  // namespace
