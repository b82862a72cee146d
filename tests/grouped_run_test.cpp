// The grouped patch run against the line-by-line one: the same Listings and
// targets must give the same bytes in every target and both logs.
#include "app/patch_run.h"
#include "tests/line_by_line_run.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kCompleted = "Completed.\r\n";
const std::string kMessage = "\x8A\x59\x93\x96\x82\xB5\x82\xC8\x82\xA2\x8F\x91\x8E\xAE";
const std::string kPatchTrace = "gate 0\r\ngate 1\r\n)gate 2\r\n";

typedef std::vector<std::pair<std::string, std::string>> Files;

// CR LF, LF-only and unterminated files, an empty and a read-only one, and
// a file with a second name (a hard link).
const Files kTargets = {
    {"a.c", "1\r\n2\r\n3\r\n4\r\n5\r\n"},
    {"b.txt", "one\ntwo\n\nfour"},
    {"sub\\c.c", "x\r\n\r\nz"},
    {"e.c", ""},
    {"ro.c", "keep\r\n"},
    {"l.c", "l1\r\nl2\r\nl3\r\n"},
};
const char kReadOnly[] = "ro.c";
const char kHardLink[] = "l2.c";  // a second name of l.c

// Names the Listings use: the targets, a missing file, other spellings of
// a target (another case names it on Windows only), the hard link, and the
// run's own files (ResultLog, TraceFile, Listing; by another case too).
// The TraceFile, as a Listing in the run's folder names it.
const std::string kTraceName = TraceFileOf("bin");
const char* const kTrace = kTraceName.c_str();
const char* const kNames[] = {
    "a.c", "a.c", "b.txt", "sub\\c.c", "sub\\..\\a.c", ".\\a.c", "a.c.", "A.C", "e.c", "m.c",
    "ro.c", "l.c", "l2.c", "sub\\..\\l2.c", "res_hits.txt", kTrace, "hits.txt",
    "sub\\..\\res_hits.txt", "RES_Hits.TXT",
};

struct RunFolder {
  std::string dir;
  std::string Path(const std::string& name) const { return Join(dir, name); }
};

RunFolder MakeRunFolder(const Files& targets) {
  RunFolder folder = {MakeScratchDirectory()};
  CreateDirectoryA(folder.Path("bin").c_str(), nullptr);
  CreateDirectoryA(folder.Path("sub").c_str(), nullptr);
  for (const auto& file : targets) {
    WriteFixture(folder.Path(file.first), file.second);
    if (file.first == kReadOnly) MakeReadOnly(folder.Path(kReadOnly), true);
    if (file.first == "l.c") {
      EXPECT_TRUE(CreateHardLinkA(folder.Path(kHardLink).c_str(), folder.Path("l.c").c_str(), nullptr))
          << GetLastError();
    }
  }
  return folder;
}

void RunIn(const RunFolder& folder, RunMode mode, void (*beforeWrite)(const char*), int runs,
           const GatheringLimits* limits = nullptr) {
  char previous[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
  UseOwnTraceFile(folder.Path("bin"));
  PatchRunHooks hooks = {beforeWrite, limits, nullptr};
  for (int run = 0; run < runs; ++run)
    RunListing(mode, folder.Path("bin\\patchrun.exe").c_str(), folder.Path("hits.txt").c_str(),
               &hooks);
  SetCurrentDirectoryA(previous);
}

// Every file of the run, its folder's path written as "$D".
Files Outcome(const RunFolder& folder) {
  Files files;
  for (const char* name : {"res_hits.txt", kTrace, "hits.txt"})
    files.push_back({name, ReadFixture(folder.Path(name))});
  for (const auto& file : kTargets)
    files.push_back({file.first, ReadFixture(folder.Path(file.first))});
  files.push_back({kHardLink, ReadFixture(folder.Path(kHardLink))});
  for (auto& file : files) {
    std::string& bytes = file.second;
    for (size_t at = bytes.find(folder.dir); at != std::string::npos;
         at = bytes.find(folder.dir, at))
      bytes.replace(at, folder.dir.size(), "$D");
  }
  return files;
}

// Names the first file that differs, and shows the bytes around the first
// difference.
void ExpectSameOutcome(const Files& grouped, const Files& alone) {
  for (size_t i = 0; i < grouped.size(); ++i) {
    const std::string &a = grouped[i].second, &b = alone[i].second;
    if (a == b) continue;
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    size_t from = at < 60 ? 0 : at - 60;
    ADD_FAILURE() << grouped[i].first << " differs at byte " << at << " (sizes " << a.size()
                  << ", " << b.size() << ")\ngrouped:      "
                  << testing::PrintToString(a.substr(from, 160))
                  << "\nline by line: " << testing::PrintToString(b.substr(from, 160));
    return;
  }
}

void Clean(const RunFolder& folder) {
  if (FixtureExists(folder.Path(kReadOnly))) MakeReadOnly(folder.Path(kReadOnly), false);
}

std::string RandomText(std::mt19937* random) {
  static const char* const kTexts[] = {"x", "", "  spaced \t", "\x82", "y\x82", "(7): z"};
  switch ((*random)() % 8) {
    case 0: return std::string(4090, 'L');  // its ReplacedRecord reaches 4096 bytes
    case 1: return std::string(9000, 'T');  // cut after 8192 bytes
    default: return kTexts[(*random)() % 6];
  }
}

std::string RandomLineEnd(std::mt19937* random) {
  static const char* const kEnds[] = {"\r\n", "\r\n", "\n", "\n", "\r\n\r\n", "\n\t"};
  return kEnds[(*random)() % 6];
}

std::string RandomName(std::mt19937* random) {
  return kNames[(*random)() % (sizeof kNames / sizeof *kNames)];
}

// Runs of PatchLines naming one file, or names in any order, with
// mismatches among them.
std::string RandomListing(std::mt19937* random) {
  static const char* const kMismatches[] = {"none", "x(y", "a.c(1) : z", "", "odd\rx"};
  std::string listing;
  bool scattered = (*random)() % 2 == 0;
  int runs = 1 + (*random)() % (scattered ? 24 : 8);
  for (int run = 0; run < runs; ++run) {
    std::string name = RandomName(random);
    int lines = scattered ? 1 : 1 + (*random)() % 6;
    for (int line = 0; line < lines; ++line) {
      if ((*random)() % 4 == 0) listing += kMismatches[(*random)() % 5] + RandomLineEnd(random);
      listing += name + "(" + std::to_string((*random)() % 9) + "): " + RandomText(random) +
                 RandomLineEnd(random);
    }
  }
  if ((*random)() % 10 == 0) listing += "(1): stop\r\na.c(1): after\r\n";
  return listing;
}

// The tool's holding limits, and small ones that the Listings pass: a few
// files, a few edits, a few records or texts, no file or a few kept held
// from their check to their write.
const GatheringLimits kSmallLimits[] = {{1, 1000, 1u << 20, 1, 0},
                                        {2, 3, 1u << 20, 12, 1},
                                        {3, 1000, 1000, kGatheringLimits.leftInFile, 2}};

TEST(GroupedDifferentialTest, SameBytesAsLineByLine) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 160; ++round) {
    CodePage page(round % 3 == 0 ? 932 : 1252);
    std::string listing = RandomListing(&random);
    const GatheringLimits* limits = round % 4 == 0 ? nullptr : &kSmallLimits[round % 3];
    SCOPED_TRACE("round " + std::to_string(round) + ": " +
                 testing::PrintToString(listing.substr(0, 400)));
    Files files = kTargets;
    files.push_back({"hits.txt", listing});
    RunFolder grouped = MakeRunFolder(files), alone = MakeRunFolder(files);
    int runs = 1 + round % 2;
    RunIn(grouped, kGroupedRun, nullptr, runs, limits);
    RunIn(alone, kLineByLineRun, nullptr, runs);
    ExpectSameOutcome(Outcome(grouped), Outcome(alone));
    Clean(grouped);
    Clean(alone);
  }
}

std::vector<std::string> writes;

void RecordWrite(const char* path) { writes.push_back(path); }

// Past the limit of files held at once the held ones are written and
// holding starts again; a file named again is read afresh, and the
// outcome stays that of one line at a time.
TEST(GroupedLimitTest, MoreFilesThanAreHeldAtOnce) {
  const GatheringLimits limits = {8, kGatheringLimits.edits, kGatheringLimits.bytes,
                               kGatheringLimits.leftInFile, kGatheringLimits.held};
  const DWORD count = limits.targets + 5;
  Files files;
  std::string listing;
  for (DWORD i = 0; i < count; ++i) files.push_back({"f" + std::to_string(i) + ".c", "1\r\n2\r\n"});
  for (DWORD pass = 1; pass <= 2; ++pass)
    for (DWORD i = 0; i < count; ++i) {
      DWORD file = pass == 1 ? i : count - 1 - i;  // the second pass backwards
      listing += "f" + std::to_string(file) + ".c(" + std::to_string(pass) + "): p" +
                 std::to_string(pass) + "\r\n";
    }
  files.push_back({"hits.txt", listing});
  RunFolder grouped = MakeRunFolder(files), alone = MakeRunFolder(files);
  writes.clear();
  RunIn(grouped, kGroupedRun, RecordWrite, 1, &limits);
  RunIn(alone, kLineByLineRun, nullptr, 1);
  files.push_back({"res_hits.txt", ""});
  files.push_back({kTraceName, ""});
  for (const auto& file : files)
    EXPECT_TRUE(ReadFixture(grouped.Path(file.first)) == ReadFixture(alone.Path(file.first)))
        << file.first;
  EXPECT_EQ(ReadFixture(grouped.Path("f0.c")), "p1\r\np2\r\n");
  EXPECT_GE(writes.size(), count);
  EXPECT_LT(writes.size(), 2 * count);
  Clean(grouped);
  Clean(alone);
}

// Past the files it may keep held from their check, a gathering goes on
// where its Listing has come back to a file: each file is written once, the
// ones past the limit held again at their write. In a Listing that names
// its files one after another the held ones are written as the limit is
// reached, each once too.
TEST(GroupedLimitTest, MoreFilesThanMayBeHeldSinceTheirCheck) {
  const GatheringLimits limits = {kGatheringLimits.targets, kGatheringLimits.edits,
                                  kGatheringLimits.bytes, kGatheringLimits.leftInFile, 2};
  struct Case {
    const char* name;
    const char* listing;
  } cases[] = {
      {"back to a.c, then to b.c past the limit",
       "a.c(1): A\r\nb.c(1): B\r\na.c(2): A2\r\nc.c(1): C\r\nb.c(2): B2\r\nd.c(1): D\r\n"},
      {"one after another",
       "a.c(1): A\r\na.c(2): A2\r\nb.c(1): B\r\nb.c(2): B2\r\nc.c(1): C\r\nd.c(1): D\r\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Files files = {{"a.c", "1\r\n2\r\n"}, {"b.c", "1\r\n2\r\n"}, {"c.c", "1\r\n"},
                   {"d.c", "1\r\n"}, {"hits.txt", test.listing}};
    RunFolder folder = MakeRunFolder(files);
    writes.clear();
    RunIn(folder, kGroupedRun, RecordWrite, 1, &limits);
    EXPECT_EQ(writes.size(), 4u);
    EXPECT_EQ(ReadFixture(folder.Path("a.c")), "A\r\nA2\r\n");
    EXPECT_EQ(ReadFixture(folder.Path("b.c")), "B\r\nB2\r\n");
    EXPECT_EQ(ReadFixture(folder.Path("c.c")), "C\r\n");
    EXPECT_EQ(ReadFixture(folder.Path("d.c")), "D\r\n");
    Clean(folder);
  }
}

// The names known in a gathering are bounded too: with room for one target,
// one file named by five spellings, one line each, is written out as its
// names reach their bound, and the run goes on to its end.
TEST(GroupedLimitTest, OneFileByManyNamesWithRoomForOneTarget) {
  const GatheringLimits limits = {1, kGatheringLimits.edits, kGatheringLimits.bytes,
                               kGatheringLimits.leftInFile, kGatheringLimits.held};
  RunFolder folder = MakeRunFolder(
      {{"a.c", "1\r\n2\r\n3\r\n4\r\n5\r\n"},
       {"hits.txt", "a.c(1): A\r\n.\\a.c(2): B\r\nsub\\..\\a.c(3): C\r\nbin\\..\\a.c(4): D\r\n"
                    ".\\.\\a.c(5): E\r\n"}});
  ExpectReturnsWithin(20, [&] { RunIn(folder, kGroupedRun, nullptr, 1, &limits); });
  EXPECT_EQ(ReadFixture(folder.Path("a.c")), "A\r\nB\r\nC\r\nD\r\nE\r\n");
  EXPECT_EQ(ReadFixture(folder.Path("res_hits.txt")),
            "a.c 1 A\r\n.\\a.c 2 B\r\nsub\\..\\a.c 3 C\r\nbin\\..\\a.c 4 D\r\n.\\.\\a.c 5 E\r\n" + kCompleted);
}

// Each round names a file a once, then a file x by two names. With room for
// two targets, x comes when both are taken (the first by a file before the
// rounds, then by the round before's x), so the held files are written as x
// is first named; its second name must still find it in the new gathering,
// wherever its identity's slot fell in the old one. The files are made in a
// shuffled order, so that their identities fall in many patterns.
TEST(GroupedLimitTest, FileNamedAtTheTargetLimitStaysOneFile) {
  const GatheringLimits limits = {2, kGatheringLimits.edits, kGatheringLimits.bytes,
                               kGatheringLimits.leftInFile, kGatheringLimits.held};
  const int kRounds = 40;
  Files files = {{"first.c", "f\r\n"}};
  std::string listing = "first.c(1): F\r\n";
  for (int round = 0; round < kRounds; ++round) {
    std::string a = "a" + std::to_string(round) + ".c", x = "x" + std::to_string(round) + ".c";
    files.push_back({a, "a\r\n"});
    files.push_back({x, "x\r\n"});
    listing += a + "(1): A\r\n" + x + "(1): a\r\n.\\" + x + "(1): b\r\n" + x + "(1): c\r\n";
  }
  std::shuffle(files.begin(), files.end(), std::mt19937(20270105));
  files.push_back({"hits.txt", listing});
  RunFolder folder = MakeRunFolder(files);
  RunIn(folder, kGroupedRun, nullptr, 1, &limits);
  for (int round = 0; round < kRounds; ++round) {
    EXPECT_EQ(ReadFixture(folder.Path("a" + std::to_string(round) + ".c")), "A\r\n") << round;
    EXPECT_EQ(ReadFixture(folder.Path("x" + std::to_string(round) + ".c")), "c\r\n") << round;
  }
}

// A first gathering of a few files ends (its records pass the byte limit);
// the next names more files than the tables had room for, each first by
// one name and later by another. The grown tables must hold only this
// gathering's names and files: a file reached by both names is one target,
// written once, and its line ends with the later text, as line by line.
TEST(GroupedLimitTest, TablesGrownAfterAnEarlierGatheringKeepOneTargetPerFile) {
  const GatheringLimits limits = {kGatheringLimits.targets, kGatheringLimits.edits, 20000,
                                  kGatheringLimits.leftInFile, kGatheringLimits.held};
  for (int early : {5, 9, 12, 15}) {
    SCOPED_TRACE(std::to_string(early) + " files first");
    Files files;
    std::string listing;
    for (int i = 0; i < early; ++i) {
      files.push_back({"p" + std::to_string(i) + ".c", "1\r\n"});
      listing += "p" + std::to_string(i) + ".c(1): P\r\n";
    }
    for (int i = 0; i < 6; ++i) listing += std::string(4000, 'm') + "\r\n";
    const int kLater = 40;
    for (int i = 0; i < kLater; ++i) {
      files.push_back({"g" + std::to_string(i) + ".c", "1\r\n2\r\n"});
      listing += "sub\\..\\g" + std::to_string(i) + ".c(2): B" + std::to_string(i) + "\r\n";
    }
    for (int i = 0; i < kLater; ++i)
      listing += "g" + std::to_string(i) + ".c(2): A" + std::to_string(i) + "\r\n";
    files.push_back({"hits.txt", listing});
    RunFolder grouped = MakeRunFolder(files), alone = MakeRunFolder(files);
    writes.clear();
    RunIn(grouped, kGroupedRun, RecordWrite, 1, &limits);
    RunIn(alone, kLineByLineRun, nullptr, 1);
    for (int i = 0; i < kLater; ++i) {
      std::string name = "\\g" + std::to_string(i) + ".c";
      EXPECT_EQ(ReadFixture(grouped.dir + name), "1\r\nA" + std::to_string(i) + "\r\n");
      auto reaches = [&name](const std::string& path) {
        return path.size() >= name.size() &&
               path.compare(path.size() - name.size(), name.size(), name) == 0;
      };
      EXPECT_EQ(std::count_if(writes.begin(), writes.end(), reaches), 1) << name;
    }
    files.push_back({"res_hits.txt", ""});
    for (const auto& file : files)
      EXPECT_TRUE(ReadFixture(grouped.Path(file.first)) == ReadFixture(alone.Path(file.first)))
          << file.first;
  }
}

struct GroupedRunTest : testing::Test {
  RunFolder folder = MakeRunFolder(kTargets);
  void TearDown() override { Clean(folder); }
  std::string ResultLog() { return ReadFixture(folder.Path("res_hits.txt")); }
};

// Records come behind their files' writes, in Listing order with the
// mismatches and not-read records among them.
TEST_F(GroupedRunTest, RecordsKeepTheirOrder) {
  WriteFixture(folder.Path("hits.txt"),
               "a.c(2): B\r\nnone\r\na.c(9): end\nm.c(1): x\r\na.c(1): A\r\n");
  RunIn(folder, kGroupedRun, nullptr, 1);
  EXPECT_EQ(ResultLog(), "a.c 2 B\r\n\x8A\x59\x93\x96\x82\xB5\x82\xC8\x82\xA2\x8F\x91\x8E\xAE"
                         "\"none\"\r\na.c 9 end\r\nnot read " + folder.Path("m.c") +
                         "\na.c 1 A\r\n" + kCompleted);
  EXPECT_EQ(ReadFixture(folder.Path("a.c")), "A\r\nB\r\n3\r\n4\r\n5\r\nend\r\n");
}

// Every name of one file, wherever it stands, adds to one copy of it,
// written once: the run holds a file, not a name.
TEST_F(GroupedRunTest, OneWritePerFileWhateverTheOrderAndTheName) {
  WriteFixture(folder.Path("hits.txt"),
               "a.c(1): A\r\nb.txt(1): B\r\n.\\a.c(2): C\r\nnone\r\nsub\\..\\a.c(3): D\r\n"
               "b.txt(2): E\r\nbin\\..\\a.c(4): F\r\n");
  writes.clear();
  RunIn(folder, kGroupedRun, RecordWrite, 1);
  EXPECT_EQ(writes, (std::vector<std::string>{folder.Path("a.c"), folder.Path("b.txt")}));
  EXPECT_EQ(ReadFixture(folder.Path("a.c")), "A\r\nC\r\nD\r\nF\r\n5\r\n");
  EXPECT_EQ(ReadFixture(folder.Path("b.txt")), "B\r\nE\r\n\nfour");
  EXPECT_EQ(ResultLog(), "a.c 1 A\r\nb.txt 1 B\r\n.\\a.c 2 C\r\n" + kMessage +
                             "\"none\"\r\nsub\\..\\a.c 3 D\r\nb.txt 2 E\r\nbin\\..\\a.c 4 F\r\n" + kCompleted);
}

// Targets are written folder by folder (folders as first named, files in
// the order named within each, whichever separator a name uses), so that
// a batch flushes few folders; the records keep the Listing's order.
TEST_F(GroupedRunTest, TargetsAreWrittenFolderByFolder) {
  WriteFixture(folder.Path("sub\\d.c"), "d\r\n");
  WriteFixture(folder.Path("hits.txt"),
               "sub\\c.c(1): C\r\na.c(1): A\r\nsub/d.c(1): D\r\nb.txt(1): B\r\n"
               "sub\\c.c(2): E\r\n");
  writes.clear();
  RunIn(folder, kGroupedRun, RecordWrite, 1);
  EXPECT_EQ(writes, (std::vector<std::string>{folder.Path("sub\\c.c"), folder.Path("sub/d.c"),
                                              folder.Path("a.c"), folder.Path("b.txt")}));
  EXPECT_EQ(ReadFixture(folder.Path("sub\\c.c")), "C\r\nE\r\nz");
  EXPECT_EQ(ResultLog(), "sub\\c.c 1 C\r\na.c 1 A\r\nsub/d.c 1 D\r\nb.txt 1 B\r\nsub\\c.c 2 E\r\n" +
                             kCompleted);
}

// A target whose write fails claims none of its lines; the file stays whole.
TEST_F(GroupedRunTest, FailedWriteClaimsNoLine) {
  WriteFixture(folder.Path("hits.txt"), "ro.c(1): x\r\nnone\r\nro.c(2): y\r\na.c(1): A\r\n");
  RunIn(folder, kGroupedRun, nullptr, 1);
  EXPECT_EQ(ResultLog(), "\x8A\x59\x93\x96\x82\xB5\x82\xC8\x82\xA2\x8F\x91\x8E\xAE\"none\"\r\n"
                         "a.c 1 A\r\n" + kCompleted);
  EXPECT_EQ(ReadFixture(folder.Path(kReadOnly)), "keep\r\n");
  EXPECT_EQ(ReadFixture(folder.Path("a.c")), "A\r\n2\r\n3\r\n4\r\n5\r\n");
}

// Even when its only record was too long to keep, and nothing else is held.
TEST_F(GroupedRunTest, FailedWriteOfALostRecord) {
  WriteFixture(folder.Path("hits.txt"), "ro.c(1): " + std::string(4090, 'L') + "\r\n");
  RunIn(folder, kGroupedRun, nullptr, 1);
  EXPECT_EQ(ResultLog(), kCompleted);
  EXPECT_EQ(ReadFixture(folder.Path(kReadOnly)), "keep\r\n");
}

std::string changedTarget;
DWORD refusalSeen;

// Another program (or run) opens the target between the group's read and
// its write, to change it: the run's hold keeps it out.
void TryToChangeTarget(const char* path) {
  if (path != changedTarget) return;
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  refusalSeen = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

void MakeTargetReadOnly(const char* path) {
  if (path == changedTarget) MakeReadOnly(path, true);
}

TEST_F(GroupedRunTest, TargetIsHeldFromItsReadToItsWrite) {
  changedTarget = folder.Path("a.c");
  refusalSeen = ERROR_SUCCESS;
  WriteFixture(folder.Path("hits.txt"), "a.c(1): A\r\na.c(3): C\r\nb.txt(1): B\r\n");
  RunIn(folder, kGroupedRun, TryToChangeTarget, 1);
  EXPECT_EQ(refusalSeen, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(ReadFixture(folder.Path("a.c")), "A\r\n2\r\nC\r\n4\r\n5\r\n");
  EXPECT_EQ(ResultLog(), "a.c 1 A\r\na.c 3 C\r\nb.txt 1 B\r\n" + kCompleted);
}

TEST_F(GroupedRunTest, TargetMadeReadOnlyMidGroupIsLeftWhole) {
  changedTarget = folder.Path("a.c");
  WriteFixture(folder.Path("hits.txt"), "a.c(1): A\r\na.c(3): C\r\nb.txt(1): B\r\n");
  RunIn(folder, kGroupedRun, MakeTargetReadOnly, 1);
  MakeReadOnly(folder.Path("a.c"), false);
  EXPECT_EQ(ReadFixture(folder.Path("a.c")), "1\r\n2\r\n3\r\n4\r\n5\r\n");
  EXPECT_EQ(ResultLog(), "b.txt 1 B\r\n" + kCompleted);
}

std::string firstTarget, secondTarget;

bool saveTaken;

// Another program saves the second target by rename while the run writes
// the first: the save is taken or refused.
void SaveSecondByRename(const char* path) {
  if (path != firstTarget) return;
  std::string fresh = secondTarget + ".new";
  WriteFixture(fresh, "n1\r\nn2\r\n");
  saveTaken = MoveFileExA(fresh.c_str(), secondTarget.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (!saveTaken) DeleteFileA(fresh.c_str());
}

// Limits under which no file stays held from its check to its write.
const GatheringLimits kNoKeptHolds = {kGatheringLimits.targets, kGatheringLimits.edits,
                                      kGatheringLimits.bytes, kGatheringLimits.leftInFile, 0};

// A file named once is the file its name reaches at the write. Held from
// its check to its write, it refuses a save by rename in between, as any
// held file does, and the run's lines go onto the contents it checked; let
// go after its check, a save since takes the run's lines.
TEST_F(GroupedRunTest, FileOfOneNameSavedMeanwhile) {
  struct Case {
    const char* name;
    const GatheringLimits* limits;
    bool taken;  // the save
    const char* after;
  } cases[] = {
      {"held since its check", nullptr, false, "A\r\n2\r\n"},
      {"let go after its check", &kNoKeptHolds, true, "A\r\nn2\r\n"},
  };
  firstTarget = folder.Path("x.c");
  secondTarget = folder.Path("a.c");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    WriteFixture(firstTarget, "x\r\n");
    WriteFixture(secondTarget, "1\r\n2\r\n");
    WriteFixture(folder.Path("hits.txt"), "x.c(1): X\r\na.c(1): A\r\n");
    DeleteFileA(folder.Path("res_hits.txt").c_str());
    saveTaken = !test.taken;
    RunIn(folder, kGroupedRun, SaveSecondByRename, 1, test.limits);
    EXPECT_EQ(saveTaken, test.taken);
    EXPECT_EQ(ReadFixture(firstTarget), "X\r\n");
    EXPECT_EQ(ReadFixture(secondTarget), test.after);
    EXPECT_EQ(ResultLog(), "x.c 1 X\r\na.c 1 A\r\n" + kCompleted);
  }
}

FileHolder holder;
std::string heldLog;

// Another run that holds the second target until the first is in place,
// as one that waits for it: from the run's hold of the first on.
void HoldSecondUntilFirstIsPlaced(const char* path) {
  if (path == firstTarget) {
    EXPECT_TRUE(HoldOpenUntilResized(secondTarget, firstTarget, &holder));
  }
}

// Another run holds b.c, and lets it go once it sees a.c placed: found
// busy at b.c's write, the run puts its batch (a.c) in place first and then
// waits; found busy at b.c's check, while a.c is held since its own, the
// run looks (no file it holds), writes a.c and then waits. Holding a.c
// while waiting, either run would wait for the other until it gave up.
TEST_F(GroupedRunTest, BusyTargetIsWaitedForOnceTheRunsOwnArePlaced) {
  struct Case {
    const char* name;
    void (*hook)(const char*);  // takes b.c at a.c's write, or null: before the run
    const GatheringLimits* limits;
  } cases[] = {
      {"at its write", HoldSecondUntilFirstIsPlaced, &kNoKeptHolds},
      {"at its check", nullptr, nullptr},
  };
  firstTarget = folder.Path("a.c");
  secondTarget = folder.Path("b.c");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    WriteFixture(firstTarget, "old a\r\n");
    WriteFixture(secondTarget, "old b\r\n");
    WriteFixture(folder.Path("hits.txt"), "a.c(1): A\r\nb.c(1): B\r\n");
    DeleteFileA(folder.Path("res_hits.txt").c_str());
    DeleteFileA((secondTarget + ".held").c_str());
    if (!test.hook) {
      ASSERT_TRUE(HoldOpenUntilResized(secondTarget, firstTarget, &holder));
    }
    RunIn(folder, kGroupedRun, test.hook, 1, test.limits);
    Release(&holder);
    EXPECT_EQ(ReadFixture(firstTarget), "A\r\n");
    EXPECT_EQ(ReadFixture(secondTarget), "B\r\n");
    EXPECT_EQ(ResultLog(), "a.c 1 A\r\nb.c 1 B\r\n" + kCompleted);
  }
}

std::string keptTarget;

// Another run takes the second target at the first one's write and lets it
// go once it can take the kept one as well.
void HoldSecondUntilKeptIsFree(const char* path) {
  if (path == firstTarget) {
    EXPECT_TRUE(HoldOpenUntilFree(secondTarget, keptTarget, &holder));
  }
}

// With room to keep two files held, f1\a.c and f2\k.c are held since their
// check and f1\x.c (named after the Listing came back to a.c) is not; the
// write takes f1's files first. x.c is found busy, held by another run that
// waits for k.c: the run puts a.c in place and lets go of k.c before it
// waits for x.c, and takes k.c again at its turn.
TEST_F(GroupedRunTest, BusyTargetAtItsWriteIsWaitedForOnceTheKeptAreLetGo) {
  const GatheringLimits limits = {kGatheringLimits.targets, kGatheringLimits.edits,
                                  kGatheringLimits.bytes, kGatheringLimits.leftInFile, 2};
  ASSERT_TRUE(CreateDirectoryA(folder.Path("f1").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(folder.Path("f2").c_str(), nullptr));
  firstTarget = folder.Path("f1\\a.c");
  secondTarget = folder.Path("f1\\x.c");
  keptTarget = folder.Path("f2\\k.c");
  for (const std::string& path : {firstTarget, secondTarget, keptTarget}) WriteFixture(path, "old\r\n");
  WriteFixture(folder.Path("hits.txt"),
               "f1\\a.c(1): A\r\nf2\\k.c(1): K\r\nf1\\a.c(2): A2\r\nf1\\x.c(1): X\r\n");
  RunIn(folder, kGroupedRun, HoldSecondUntilKeptIsFree, 1, &limits);
  Release(&holder);
  EXPECT_EQ(ReadFixture(firstTarget), "A\r\nA2\r\n");
  EXPECT_EQ(ReadFixture(secondTarget), "X\r\n");
  EXPECT_EQ(ReadFixture(keptTarget), "K\r\n");
  EXPECT_EQ(ResultLog(),
            "f1\\a.c 1 A\r\nf2\\k.c 1 K\r\nf1\\a.c 2 A2\r\nf1\\x.c 1 X\r\n" + kCompleted);
}

// The ResultLog is held by another program while the first target is
// written, and let go while the second is.
void HoldResultLogForTheFirstWrite(const char* path) {
  if (path == firstTarget) {
    EXPECT_TRUE(HoldOpenElsewhere(heldLog, &holder));
  }
  if (path == secondTarget) Release(&holder);
}

// The records of a gathering whose log stays shut are kept for the next
// append, which brings them in order.
TEST_F(GroupedRunTest, RecordsOfALogShutForOneAppendArriveWithTheNext) {
  const GatheringLimits limits = {1, kGatheringLimits.edits, kGatheringLimits.bytes,
                               kGatheringLimits.leftInFile, kGatheringLimits.held};
  firstTarget = folder.Path("a.c");
  secondTarget = folder.Path("b.c");
  heldLog = folder.Path("res_hits.txt");
  WriteFixture(secondTarget, "b\r\n");
  WriteFixture(heldLog, "");
  WriteFixture(folder.Path("hits.txt"), "a.c(1): A\r\nb.c(1): B\r\n");
  RunIn(folder, kGroupedRun, HoldResultLogForTheFirstWrite, 1, &limits);
  EXPECT_EQ(ReadFixture(firstTarget), "A\r\n2\r\n3\r\n4\r\n5\r\n");
  EXPECT_EQ(ReadFixture(secondTarget), "B\r\n");
  EXPECT_EQ(ResultLog(), "a.c 1 A\r\nb.c 1 B\r\n" + kCompleted);
}

// The ResultLog as a target, by another spelling: each line reads it with
// every record before it, as line by line.
TEST_F(GroupedRunTest, ResultLogAsTargetIsTakenLineByLine) {
  WriteFixture(folder.Path("hits.txt"),
               "a.c(1): x\r\nres_hits.txt(1): y\r\nsub\\..\\res_hits.txt(2): z\r\n");
  RunIn(folder, kGroupedRun, nullptr, 1);
  EXPECT_EQ(ResultLog(), "y\r\nz\r\nsub\\..\\res_hits.txt 2 z\r\n" + kCompleted);
}

TEST_F(GroupedRunTest, TraceFileAsTargetHoldsItsLinesTrace) {
  WriteFixture(folder.Path("hits.txt"), kTraceName + "(1): t\r\n" + kTraceName + "(3): u\r\n");
  RunIn(folder, kGroupedRun, nullptr, 1);
  EXPECT_EQ(ReadFixture(folder.Path(kTrace)), "t\r\ngate 1\r\nu\r\n" + kPatchTrace);
}

std::string Concatenated(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line;
  return bytes;
}

// A target of megabytes, which the run reads into large pages where the
// system has them: its first, middle and last lines are replaced and every
// other byte stays.
TEST_F(GroupedRunTest, LargeTargetKeepsEveryOtherByte) {
  std::vector<std::string> lines;
  size_t size = 0;
  while (size < (9u << 20)) {
    lines.push_back("line " + std::to_string(lines.size() + 1) + " of a large file\r\n");
    size += lines.back().size();
  }
  WriteFixture(folder.Path("big.c"), Concatenated(lines));
  std::string listing;
  for (size_t number : {size_t{1}, lines.size() / 2, lines.size()}) {
    listing += "big.c(" + std::to_string(number) + "): new " + std::to_string(number) + "\r\n";
    lines[number - 1] = "new " + std::to_string(number) + "\r\n";
  }
  WriteFixture(folder.Path("hits.txt"), listing);
  RunIn(folder, kGroupedRun, nullptr, 1);
  EXPECT_TRUE(ReadFixture(folder.Path("big.c")) == Concatenated(lines));
}

std::string resultLogAtWrite, logAtFirstWrite, logAtLastWrite;

void ReadResultLogAtWrite(const char* path) {
  std::string* seen = std::string(path).find("b.txt") != std::string::npos ? &logAtLastWrite
                                                                           : &logAtFirstWrite;
  *seen = ReadFixture(resultLogAtWrite);
}

// Mismatch lines count towards the held records' bound too: a long run of
// them has the held file written and the records appended before the next
// file is, not held; and no record is in the log before its file is written.
TEST_F(GroupedRunTest, ManyMismatchesAreNotHeldPastTheBound) {
  const GatheringLimits limits = {kGatheringLimits.targets, kGatheringLimits.edits, 1u << 20,
                                kGatheringLimits.leftInFile, kGatheringLimits.held};
  std::string mismatches;
  for (DWORD i = 0; i < limits.bytes / 2000 + 100; ++i)
    mismatches += std::string(2000, 'm') + "\r\n";
  WriteFixture(folder.Path("hits.txt"), "a.c(1): A\r\n" + mismatches + "b.txt(1): B\r\n");
  logAtFirstWrite = logAtLastWrite = "unread";
  resultLogAtWrite = folder.Path("res_hits.txt");
  RunIn(folder, kGroupedRun, ReadResultLogAtWrite, 1, &limits);
  EXPECT_NE(logAtFirstWrite, "unread");
  EXPECT_EQ(logAtFirstWrite.find("a.c 1 A"), std::string::npos);
  std::string start = "a.c 1 A\r\n" + kMessage;
  EXPECT_EQ(logAtLastWrite.compare(0, start.size(), start), 0) << logAtLastWrite.substr(0, 40);
  EXPECT_GE(logAtLastWrite.size(), limits.bytes);
  EXPECT_EQ(ReadFixture(folder.Path("b.txt")), "B\r\ntwo\n\nfour");
}

// The tool's gathering holds what its Listing asks, in any order: 70,000
// PatchLines naming 20 files at random (more than a gathering of the old
// fixed size held, 2 MiB of records) write each file once, and the records
// keep the Listing's order.
TEST_F(GroupedRunTest, AnyOrderAtScaleWritesEachFileOnce) {
  const int kFiles = 20, kLines = 3500;
  std::vector<std::pair<int, int>> edits;
  std::vector<std::vector<std::string>> lines(kFiles, std::vector<std::string>(kLines, "old\r\n"));
  for (int file = 0; file < kFiles; ++file) {
    WriteFixture(folder.Path("s" + std::to_string(file) + ".c"), Concatenated(lines[file]));
    for (int line = 0; line < kLines; ++line) edits.push_back({file, line});
  }
  std::shuffle(edits.begin(), edits.end(), std::mt19937(25));
  std::string listing, records;
  for (size_t i = 0; i < edits.size(); ++i) {
    std::string name = "s" + std::to_string(edits[i].first) + ".c";
    std::string number = std::to_string(edits[i].second + 1), text = "e" + std::to_string(i) + "\r\n";
    listing += name + "(" + number + "): " + text;
    records += name + " " + number + " " + text;
    lines[edits[i].first][edits[i].second] = text;
  }
  WriteFixture(folder.Path("hits.txt"), listing);
  writes.clear();
  RunIn(folder, kGroupedRun, RecordWrite, 1);
  EXPECT_EQ(writes.size(), static_cast<size_t>(kFiles));
  for (int file = 0; file < kFiles; ++file)
    EXPECT_TRUE(ReadFixture(folder.Path("s" + std::to_string(file) + ".c")) ==
                Concatenated(lines[file]))
        << file;
  EXPECT_TRUE(ResultLog() == records + kCompleted);
}

// An LF Listing's texts are the gathering's own: 3,000 of them, of lengths
// that fall across the 64 KiB pieces they are kept in, four times over.
// Each stays whole in one piece, so every line and record comes through.
TEST_F(GroupedRunTest, GatheredTextsPastSeveralPiecesStayWhole) {
  const int kFiles = 3, kLines = 1000;
  std::vector<std::vector<std::string>> lines(kFiles, std::vector<std::string>(kLines, "old\r\n"));
  for (int file = 0; file < kFiles; ++file)
    WriteFixture(folder.Path("t" + std::to_string(file) + ".c"), Concatenated(lines[file]));
  std::string listing, records;
  size_t texts = 0;
  for (int i = 0; i < kFiles * kLines; ++i) {
    int file = i % kFiles, line = i / kFiles;
    std::string name = "t" + std::to_string(file) + ".c", number = std::to_string(line + 1);
    std::string text = std::to_string(i) + std::string(40 + i * 37 % 90, 'a' + i % 26);
    texts += text.size();
    listing += name + "(" + number + "): " + text + "\n";
    records += name + " " + number + " " + text + "\r\n";
    lines[file][line] = text + "\r\n";
  }
  ASSERT_GT(texts, 4u << 16);
  WriteFixture(folder.Path("hits.txt"), listing);
  RunIn(folder, kGroupedRun, nullptr, 1);
  for (int file = 0; file < kFiles; ++file)
    EXPECT_TRUE(ReadFixture(folder.Path("t" + std::to_string(file) + ".c")) ==
                Concatenated(lines[file]))
        << file;
  EXPECT_TRUE(ResultLog() == records + kCompleted);
}

// A file named by more lines than are held at once is written in parts,
// each read afresh: the outcome stays that of one line at a time.
TEST_F(GroupedRunTest, LongGroupIsWrittenInParts) {
  std::string listing, records, lines[5] = {"1\r\n", "2\r\n", "3\r\n", "4\r\n", "5\r\n"};
  for (int i = 0; i < 60000; ++i) {
    std::string number = std::to_string(i % 5 + 1), text = "t" + std::to_string(i) + "\r\n";
    listing += "a.c(" + number + "): " + text;
    records += "a.c " + number + " " + text;
    lines[i % 5] = text;
  }
  WriteFixture(folder.Path("hits.txt"), listing);
  writes.clear();
  RunIn(folder, kGroupedRun, RecordWrite, 1);
  EXPECT_GT(writes.size(), 1u);
  EXPECT_EQ(ReadFixture(folder.Path("a.c")), lines[0] + lines[1] + lines[2] + lines[3] + lines[4]);
  EXPECT_EQ(ResultLog(), records + kCompleted);
  EXPECT_EQ(ReadFixture(folder.Path(kTrace)).size(), 60000 * kPatchTrace.size());
}

}  // namespace
