// Sharing between the opens of one file, on both targets: each open's data
// access (read, write, delete) against every other open's share mode, and
// the other way round, in one process and between two; and the calls that
// open a file themselves (delete, move, copy) meeting the opens that hold it.
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Open {
  DWORD access;
  DWORD share;
};

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// An access mask, its name in the tables' lines, and the data access it asks
// for in share bits (each one seen so under Wine): reading is FILE_READ_DATA
// or FILE_EXECUTE, writing FILE_WRITE_DATA or FILE_APPEND_DATA; the rights
// to attributes, extended attributes, security and waiting ask for none.
struct Access {
  DWORD mask;
  const char* name;
  DWORD asked;
};

const Access kGenericAccesses[] = {
    {0, "0", 0},
    {GENERIC_READ, "R", FILE_SHARE_READ},
    {GENERIC_WRITE, "W", FILE_SHARE_WRITE},
    {GENERIC_READ | GENERIC_WRITE, "RW", FILE_SHARE_READ | FILE_SHARE_WRITE},
    {DELETE, "D", FILE_SHARE_DELETE},
};

const Access kSpecificAccesses[] = {
    {FILE_READ_DATA, "rd", FILE_SHARE_READ},
    {FILE_WRITE_DATA, "wd", FILE_SHARE_WRITE},
    {FILE_APPEND_DATA, "ad", FILE_SHARE_WRITE},
    {FILE_EXECUTE, "x", FILE_SHARE_READ},
    {FILE_READ_ATTRIBUTES | SYNCHRONIZE, "ra+sync", 0},
    {FILE_WRITE_ATTRIBUTES, "wa", 0},
    {FILE_READ_EA | FILE_WRITE_EA | READ_CONTROL, "ea+rc", 0},
    {WRITE_DAC | WRITE_OWNER, "dac+owner", 0},
    {GENERIC_EXECUTE, "GX", FILE_SHARE_READ},
    {GENERIC_ALL, "GA", kShareAll},
    {FILE_READ_DATA | FILE_APPEND_DATA | DELETE, "rd+ad+D", kShareAll},
    {STANDARD_RIGHTS_ALL | FILE_WRITE_ATTRIBUTES, "std+wa", FILE_SHARE_DELETE},
    {GENERIC_READ | DELETE, "RD", FILE_SHARE_READ | FILE_SHARE_DELETE},
};

const Access* Find(DWORD mask) {
  for (const Access& access : kGenericAccesses)
    if (access.mask == mask) return &access;
  for (const Access& access : kSpecificAccesses)
    if (access.mask == mask) return &access;
  return nullptr;
}

// Each access of `accesses` with every share mode.
template <size_t N>
std::vector<Open> OpensOf(const Access (&accesses)[N]) {
  std::vector<Open> opens;
  for (const Access& access : accesses)
    for (DWORD share = 0; share <= kShareAll; ++share) opens.push_back(Open{access.mask, share});
  return opens;
}

// Every generic access above with every share mode: 40 opens.
std::vector<Open> EveryOpen() { return OpensOf(kGenericAccesses); }
// The same of the specific rights: 104 opens.
std::vector<Open> EverySpecificOpen() { return OpensOf(kSpecificAccesses); }

// The data access an open asks for, in share bits.
DWORD Asked(DWORD access) { return Find(access)->asked; }

// Two opens of one file stand together unless either asks for what the
// other does not share; an open that asks for no data access stands with
// every open. (Checked cell by cell under Wine by the tables below.)
bool StandTogether(Open one, Open other) {
  DWORD first = Asked(one.access), second = Asked(other.access);
  if (first == 0 || second == 0) return true;
  return (first & ~other.share) == 0 && (second & ~one.share) == 0;
}

// "RW/rd": the access, then the share mode.
std::string Describe(Open open) {
  std::string text = std::string(Find(open.access)->name) + "/";
  if (open.share & FILE_SHARE_READ) text += "r";
  if (open.share & FILE_SHARE_WRITE) text += "w";
  if (open.share & FILE_SHARE_DELETE) text += "d";
  return open.share ? text : text + "-";
}

// The cells that came out otherwise, as lines; the first few are shown.
struct Misses {
  int count = 0;
  std::string shown;
  void Add(const std::string& line) {
    if (line.empty()) return;
    if (++count <= 12) shown += line;
  }
};

std::string Report(const Misses& misses) {
  return std::to_string(misses.count) + " cells otherwise, among them:\n" + misses.shown;
}

HANDLE OpenWith(const std::string& path, Open open) {
  return CreateFileA(path.c_str(), open.access, open.share, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Opens `path` as `second` while something else holds it as `first`: ""
// when the outcome is `allowed` (a refusal a sharing violation), else what
// happened.
std::string TrySecond(const std::string& path, Open first, Open second, bool allowed) {
  HANDLE file = OpenWith(path, second);
  DWORD error = GetLastError();
  bool opened = file != INVALID_HANDLE_VALUE;
  if (opened) CloseHandle(file);
  if (opened == allowed && (opened || error == ERROR_SHARING_VIOLATION)) return "";
  return Describe(first) + " then " + Describe(second) + ": " +
         (opened ? "opened" : "refused with " + std::to_string(error)) + "\n";
}

struct ShareModeTest : testing::Test {
  std::string dir = MakeScratchDirectory();
  std::string Path(const std::string& name) { return Join(dir, name); }
};

struct NamedPair {
  Open first;
  Open second;
  bool allowed;
};

// Cells written out, so that the rule above is not the table's only witness.
const NamedPair kNamedPairs[] = {
    // The first does not share writing, the second does not share reading.
    {{GENERIC_READ, FILE_SHARE_READ}, {GENERIC_READ, FILE_SHARE_WRITE}, false},
    {{GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ}, {GENERIC_READ, FILE_SHARE_READ}, false},
    {{GENERIC_READ, FILE_SHARE_READ}, {GENERIC_READ, FILE_SHARE_READ}, true},
    {{GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE},
     {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE}, true},
    {{GENERIC_WRITE, FILE_SHARE_WRITE}, {GENERIC_WRITE, FILE_SHARE_WRITE}, true},
    {{GENERIC_READ, 0}, {GENERIC_READ, kShareAll}, false},
    // No data access: never counted against a share mode, nor counting.
    {{0, 0}, {GENERIC_READ | GENERIC_WRITE, 0}, true},
    {{GENERIC_READ | GENERIC_WRITE, 0}, {0, 0}, true},
    {{DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE},
     {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE}, false},
    {{GENERIC_READ, kShareAll}, {DELETE, FILE_SHARE_READ}, true},
    {{DELETE, FILE_SHARE_DELETE}, {DELETE, FILE_SHARE_DELETE}, true},
};

TEST_F(ShareModeTest, NamedPairsInOneProcessAndInTwo) {
  Misses misses;
  std::vector<HeldOpen> held;
  for (size_t i = 0; i < sizeof kNamedPairs / sizeof *kNamedPairs; ++i) {
    const NamedPair& pair = kNamedPairs[i];
    std::string path = Path("f" + std::to_string(i));
    WriteFixture(path, "data");
    HANDLE first = OpenWith(path, pair.first);
    ASSERT_NE(first, INVALID_HANDLE_VALUE) << Describe(pair.first);
    misses.Add(TrySecond(path, pair.first, pair.second, pair.allowed));
    CloseHandle(first);
    held.push_back(HeldOpen{path, pair.first.access, pair.first.share});
  }
  EXPECT_EQ(misses.count, 0) << Report(misses);
  misses = Misses();
  FileHolder holder;
  ASSERT_TRUE(HoldEachOpenElsewhere(held, Path("opens"), &holder));
  for (size_t i = 0; i < held.size(); ++i)
    misses.Add(TrySecond(held[i].path, kNamedPairs[i].first, kNamedPairs[i].second,
                         kNamedPairs[i].allowed));
  Release(&holder);
  EXPECT_EQ(misses.count, 0) << "the first open in another process: " << Report(misses);
}

// Every open against every open held in this process: 1,600 cells.
TEST_F(ShareModeTest, EveryPairInOneProcess) {
  std::string path = Path("f");
  WriteFixture(path, "data");
  Misses misses;
  for (Open first : EveryOpen()) {
    HANDLE held = OpenWith(path, first);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << Describe(first);
    for (Open second : EveryOpen())
      misses.Add(TrySecond(path, first, second, StandTogether(first, second)));
    CloseHandle(held);
  }
  EXPECT_EQ(misses.count, 0) << Report(misses);
}

// The same with each first open held by another process (one file each),
// and let go when that process ends.
TEST_F(ShareModeTest, EveryPairBetweenTwoProcesses) {
  std::vector<HeldOpen> held;
  for (Open first : EveryOpen()) {
    std::string path = Path("f" + std::to_string(held.size()));
    WriteFixture(path, "data");
    held.push_back(HeldOpen{path, first.access, first.share});
  }
  FileHolder holder;
  ASSERT_TRUE(HoldEachOpenElsewhere(held, Path("opens"), &holder));
  Misses misses;
  for (const HeldOpen& open : held) {
    Open first{open.access, open.share};
    for (Open second : EveryOpen())
      misses.Add(TrySecond(open.path, first, second, StandTogether(first, second)));
  }
  Release(&holder);
  EXPECT_EQ(misses.count, 0) << Report(misses);
  misses = Misses();
  Open alone{GENERIC_READ | GENERIC_WRITE, 0};
  for (const HeldOpen& open : held) misses.Add(TrySecond(open.path, Open{0, 0}, alone, true));
  EXPECT_EQ(misses.count, 0) << "after the holder ended: " << Report(misses);
}

// The specific rights against every open, generic and specific, both ways
// round: each pair held in this process.
TEST_F(ShareModeTest, SpecificRightsAgainstEveryOpenInOneProcess) {
  std::string path = Path("f");
  WriteFixture(path, "data");
  std::vector<Open> every = EveryOpen(), specific = EverySpecificOpen();
  every.insert(every.end(), specific.begin(), specific.end());
  Misses misses;
  for (size_t i = 0; i < every.size(); ++i) {
    Open first = every[i];
    HANDLE held = OpenWith(path, first);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << Describe(first);
    bool generic = i < EveryOpen().size();
    for (Open second : generic ? specific : every)
      misses.Add(TrySecond(path, first, second, StandTogether(first, second)));
    CloseHandle(held);
  }
  EXPECT_EQ(misses.count, 0) << Report(misses);
}

// The same with each specific first open held by another process, and each
// generic one met there by the specific rights.
TEST_F(ShareModeTest, SpecificRightsAgainstEveryOpenBetweenTwoProcesses) {
  std::vector<Open> every = EveryOpen(), specific = EverySpecificOpen();
  every.insert(every.end(), specific.begin(), specific.end());
  std::vector<HeldOpen> held;
  for (Open first : every) {
    std::string path = Path("f" + std::to_string(held.size()));
    WriteFixture(path, "data");
    held.push_back(HeldOpen{path, first.access, first.share});
  }
  FileHolder holder;
  ASSERT_TRUE(HoldEachOpenElsewhere(held, Path("opens"), &holder));
  Misses misses;
  for (size_t i = 0; i < held.size(); ++i) {
    Open first = every[i];
    bool generic = i < EveryOpen().size();
    for (Open second : generic ? specific : every)
      misses.Add(TrySecond(held[i].path, first, second, StandTogether(first, second)));
  }
  Release(&holder);
  EXPECT_EQ(misses.count, 0) << Report(misses);
}

struct DataAccessCase {
  DWORD access;
  BOOL reads, writes, flushes, ends;  // ReadFile, WriteFile, FlushFileBuffers, SetEndOfFile
  const char* after;                   // the file after "XY" written at 0, then cut at 3
};

// What a handle does with the rights it was opened with: data by the data
// rights, an appending handle writes at the end wherever it stands.
TEST_F(ShareModeTest, DataAccessFollowsTheSpecificRights) {
  const DataAccessCase cases[] = {
      {FILE_READ_DATA, TRUE, FALSE, FALSE, FALSE, "data"},
      {FILE_EXECUTE, FALSE, FALSE, FALSE, FALSE, "data"},
      {GENERIC_EXECUTE, FALSE, FALSE, FALSE, FALSE, "data"},
      {FILE_WRITE_DATA, FALSE, TRUE, TRUE, TRUE, "XYt"},
      {FILE_APPEND_DATA, FALSE, TRUE, TRUE, TRUE, "dat"},
      {FILE_READ_DATA | FILE_APPEND_DATA, TRUE, TRUE, TRUE, TRUE, "dat"},
      {FILE_READ_ATTRIBUTES | SYNCHRONIZE | READ_CONTROL, FALSE, FALSE, FALSE, FALSE, "data"},
      {DELETE, FALSE, FALSE, FALSE, FALSE, "data"},
      {GENERIC_ALL, TRUE, TRUE, TRUE, TRUE, "XYt"},
      {FILE_READ_DATA | FILE_WRITE_DATA, TRUE, TRUE, TRUE, TRUE, "XYt"},
  };
  std::string path = Path("f");
  for (const DataAccessCase& c : cases) {
    SCOPED_TRACE(c.access);
    WriteFixture(path, "data");
    HANDLE file = OpenWith(path, Open{c.access, kShareAll});
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char bytes[4] = {};
    DWORD done = 0;
    EXPECT_EQ(ReadFile(file, bytes, 2, &done, nullptr), c.reads);
    EXPECT_EQ(std::string(bytes, done), c.reads ? "da" : "");
    if (!c.reads) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    EXPECT_EQ(WriteFile(file, "XY", 2, &done, nullptr), c.writes);
    if (!c.writes) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(FlushFileBuffers(file), c.flushes);
    if (!c.flushes) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    SetFilePointer(file, 3, nullptr, FILE_BEGIN);
    EXPECT_EQ(SetEndOfFile(file), c.ends);
    CloseHandle(file);
    EXPECT_EQ(ReadFixture(path), c.after);
  }
}

// An open meets every open that holds the file, not only the first or the
// last, and a closed one no longer counts.
TEST_F(ShareModeTest, EveryHolderCounts) {
  std::string path = Path("f");
  WriteFixture(path, "data");
  Open reader{GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE};
  Open writer{GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
  Open keepsWriting{GENERIC_READ, FILE_SHARE_READ};
  HANDLE one = OpenWith(path, reader);
  HANDLE two = OpenWith(path, writer);
  HANDLE three = OpenWith(path, reader);
  ASSERT_NE(one, INVALID_HANDLE_VALUE);
  ASSERT_NE(two, INVALID_HANDLE_VALUE);
  ASSERT_NE(three, INVALID_HANDLE_VALUE);
  EXPECT_EQ(TrySecond(path, writer, keepsWriting, false), "");
  CloseHandle(two);
  EXPECT_EQ(TrySecond(path, reader, keepsWriting, true), "");
  EXPECT_EQ(TrySecond(path, reader, writer, true), "");
  CloseHandle(one);
  CloseHandle(three);
}

// What each call does to a file held as `holder`.
struct CallOutcome {
  BOOL deleted, moved, copiedFrom, copiedOnto, replaced;
  DWORD deleteError, moveError, copyFromError, copyOntoError, replaceError;
};

// Each call on a fresh "f" (or onto a fresh "t") held as `holder`.
CallOutcome CallsOnHeld(ShareModeTest* test, Open holder) {
  CallOutcome outcome;
  std::string f = test->Path("f"), t = test->Path("t"), n = test->Path("n"), s = test->Path("s");
  WriteFixture(f, "held");
  HANDLE held = OpenWith(f, holder);
  outcome.deleted = DeleteFileA(f.c_str());
  outcome.deleteError = GetLastError();
  CloseHandle(held);
  EXPECT_EQ(FixtureExists(f), !outcome.deleted) << Describe(holder);
  WriteFixture(f, "held");
  held = OpenWith(f, holder);
  outcome.moved = MoveFileExA(f.c_str(), n.c_str(), 0);
  outcome.moveError = GetLastError();
  CloseHandle(held);
  EXPECT_EQ(ReadFixture(outcome.moved ? n : f), "held") << Describe(holder);
  EXPECT_EQ(FixtureExists(outcome.moved ? f : n), false) << Describe(holder);
  DeleteFileA(n.c_str());
  WriteFixture(f, "held");
  held = OpenWith(f, holder);
  outcome.copiedFrom = CopyFileA(f.c_str(), n.c_str(), FALSE);
  outcome.copyFromError = GetLastError();
  CloseHandle(held);
  EXPECT_EQ(ReadFixture(n), outcome.copiedFrom ? "held" : "<missing>") << Describe(holder);
  DeleteFileA(n.c_str());
  WriteFixture(s, "source");
  WriteFixture(t, "target");
  held = OpenWith(t, holder);
  outcome.copiedOnto = CopyFileA(s.c_str(), t.c_str(), FALSE);
  outcome.copyOntoError = GetLastError();
  outcome.replaced = MoveFileExA(s.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING);
  outcome.replaceError = GetLastError();
  CloseHandle(held);
  EXPECT_EQ(ReadFixture(t), outcome.copiedOnto ? "source" : "target") << Describe(holder);
  EXPECT_TRUE(FixtureExists(s)) << Describe(holder);
  return outcome;
}

// A call's outcome: "" when it is `allowed` (a refusal with `refusal`).
std::string Judge(const char* call, Open holder, BOOL done, DWORD error, bool allowed,
                  DWORD refusal) {
  if (done == allowed && (done || error == refusal)) return "";
  return std::string(call) + " of a file held " + Describe(holder) + ": " +
         (done ? "done" : "refused with " + std::to_string(error)) + "\n";
}

// Delete and move open the file for deletion sharing everything, the copy
// its source for reading sharing everything and its target for writing
// sharing reads and writes; a replacing move refuses any held target.
TEST_F(ShareModeTest, CallsMeetTheOpensThatHoldTheFile) {
  const Open deleter{DELETE, kShareAll}, copySource{GENERIC_READ, kShareAll};
  const Open copyTarget{GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
  Misses misses;
  for (Open holder : EveryOpen()) {
    CallOutcome outcome = CallsOnHeld(this, holder);
    misses.Add(Judge("DeleteFileA", holder, outcome.deleted, outcome.deleteError,
                      StandTogether(holder, deleter), ERROR_SHARING_VIOLATION));
    misses.Add(Judge("MoveFileExA", holder, outcome.moved, outcome.moveError,
                      StandTogether(holder, deleter), ERROR_SHARING_VIOLATION));
    misses.Add(Judge("CopyFileA from it", holder, outcome.copiedFrom, outcome.copyFromError,
                      StandTogether(holder, copySource), ERROR_SHARING_VIOLATION));
    misses.Add(Judge("CopyFileA onto it", holder, outcome.copiedOnto, outcome.copyOntoError,
                      StandTogether(holder, copyTarget), ERROR_SHARING_VIOLATION));
    misses.Add(Judge("MoveFileExA onto it", holder, outcome.replaced, outcome.replaceError, false,
                      ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(misses.count, 0) << Report(misses);
}

// An open that deletes its file at its close asks for deletion: the opens
// beside it must share that, and it theirs.
TEST_F(ShareModeTest, DeleteOnCloseAsksForDeletion) {
  std::string path = Path("f");
  const Open deleter{GENERIC_READ | DELETE, kShareAll};
  Misses misses;
  for (DWORD share = 0; share <= kShareAll; ++share) {
    WriteFixture(path, "data");
    HANDLE deleting = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(deleting, INVALID_HANDLE_VALUE);
    Open second{GENERIC_READ, share};
    misses.Add(TrySecond(path, deleter, second, StandTogether(deleter, second)));
    CloseHandle(deleting);
  }
  EXPECT_EQ(misses.count, 0) << Report(misses);
  WriteFixture(path, "data");
  HANDLE reader = OpenWith(path, Open{GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE});
  EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                        FILE_FLAG_DELETE_ON_CLOSE, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(reader);
  EXPECT_TRUE(FixtureExists(path));
}

// A directory held open is held as a file is: its removal asks for
// deletion.
TEST_F(ShareModeTest, HeldDirectoryIsRemovedOnlyWhereDeletionIsShared) {
  const Open remover{DELETE, kShareAll};
  std::string directory = Path("d");
  const DWORD accesses[] = {0, GENERIC_READ};
  Misses misses;
  for (DWORD access : accesses) {
    for (DWORD share = 0; share <= kShareAll; ++share) {
      Open holder{access, share};
      ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
      HANDLE held = CreateFileA(directory.c_str(), access, share, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE) << Describe(holder);
      BOOL removed = RemoveDirectoryA(directory.c_str());
      DWORD error = GetLastError();
      CloseHandle(held);
      misses.Add(Judge("RemoveDirectoryA", holder, removed, error, StandTogether(holder, remover),
                       ERROR_SHARING_VIOLATION));
      EXPECT_EQ(FixtureExists(directory), !removed) << Describe(holder);
      RemoveDirectoryA(directory.c_str());
    }
  }
  EXPECT_EQ(misses.count, 0) << Report(misses);
}

// Cells of the table above written out.
TEST_F(ShareModeTest, NamedCalls) {
  CallOutcome sharesDeletion =
      CallsOnHeld(this, Open{GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE});
  EXPECT_TRUE(sharesDeletion.deleted);
  EXPECT_TRUE(sharesDeletion.moved);
  CallOutcome noAccess = CallsOnHeld(this, Open{0, 0});
  EXPECT_TRUE(noAccess.deleted);
  EXPECT_TRUE(noAccess.moved);
  EXPECT_TRUE(noAccess.copiedFrom);
  EXPECT_FALSE(noAccess.replaced);
  EXPECT_EQ(noAccess.replaceError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CallOutcome readsUnshared = CallsOnHeld(this, Open{GENERIC_READ, FILE_SHARE_WRITE});
  EXPECT_FALSE(readsUnshared.copiedFrom);
  EXPECT_EQ(readsUnshared.copyFromError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(readsUnshared.deleted);
  EXPECT_EQ(readsUnshared.deleteError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

// The working directory is held by its process, sharing no deletion.
TEST_F(ShareModeTest, WorkingDirectoryIsNeitherRemovedNorMoved) {
  char before[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof before, before), 0u);
  std::string sub = Path("sub");
  ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDirectoryA(sub.c_str()));
  BOOL byPath = RemoveDirectoryA(sub.c_str());
  DWORD pathError = GetLastError();
  BOOL byDot = RemoveDirectoryA(".");
  DWORD dotError = GetLastError();
  BOOL moved = MoveFileExA(sub.c_str(), Path("moved").c_str(), 0);
  DWORD moveError = GetLastError();
  ASSERT_TRUE(SetCurrentDirectoryA(before));
  EXPECT_FALSE(byPath);
  EXPECT_EQ(pathError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(byDot);
  EXPECT_EQ(dotError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(moved);
  EXPECT_EQ(moveError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(RemoveDirectoryA(sub.c_str()));
  EXPECT_FALSE(FixtureExists(sub));
}

}  // namespace
