// The run's options: --exact against trees as code is written today, the
// dry run against the real one, the undo Listing against the tree it came
// from, the exit status, and the words that are options.
#include "app/options.h"
#include "app/patch_run.h"
#include "app/patch_run_hooks.h"
#include "patchlib/platform/command_line.h"
#include "tests/support.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// File names, relative to the scratch folder, with their contents. A vector keeps the order, and
// the dry run test relies on the first entry being the first file in the diff.
typedef std::vector<std::pair<std::string, std::string>> Files;

// One Listing with the tree before and after it. `exact` tells whether the run gets --exact, and
// `what` names the case when a check fails.
struct ExactCase {
  const char* what;
  bool exact;
  std::string listing;  // hits.txt
  Files before, after;
  bool restorable;  // by the undo Listing: no line was added
};

const std::string kPython = "def f():\n    x = 1\n    return x\n";

// 300 lines, LF and CR LF by turns; lines 2, 150 and 299 as `two`,
// `middle`, `last`: far enough apart that whole blocks of lines lie between.
std::string ManyLines(const char* two, const char* middle, const char* last) {
  std::string text;
  for (int i = 1; i <= 300; ++i) {
    // Each index picks at most one replacement, and null means the line keeps its numbered text.
    const char* line = i == 2 ? two : i == 150 ? middle : i == 299 ? last : nullptr;
    text += line ? std::string(line) : "line " + std::to_string(i);
    text += i % 2 ? "\n" : "\r\n";
  }
  return text;
}

// A line past the end is added, and naming it twice adds two: f.txt(9) gives both y and z, while
// t.txt(1) named twice keeps only the last text. Adding behind an unterminated line ends that line
// first and leaves the new one open: "a\r\nb" with z becomes "a\r\nb\r\nz". Such cases are not
// restorable, since the undo run puts old texts back but does not take the added lines out.
std::vector<ExactCase> ExactCases() {
  return {
      {"space indentation in an LF file, from an LF Listing",
       true,
       "a.py(2):    y = 1\n",
       {{"a.py", kPython}},
       {{"a.py", "def f():\n    y = 1\n    return x\n"}},
       true},
      {"the default grammar drops the blanks and ends the line in CR LF",
       false,
       "a.py(2):    y = 1\n",
       {{"a.py", kPython}},
       {{"a.py", "def f():\ny = 1\r\n    return x\n"}},
       true},
      {"a CR LF file, blanks at both ends kept",
       true,
       "b.txt(2):  B \r\n",
       {{"b.txt", "a\r\nb\r\nc\r\n"}},
       {{"b.txt", "a\r\n  B \r\nc\r\n"}},
       true},
      {"no final line end stays without",
       true,
       "c.txt(2):B\r\n",
       {{"c.txt", "a\nb"}},
       {{"c.txt", "a\nB"}},
       true},
      {"each line keeps its own end",
       true,
       "m.txt(1):A\nm.txt(2):B\nm.txt(3):C\n",
       {{"m.txt", "a\r\nb\nc\r\n"}},
       {{"m.txt", "A\r\nB\nC\r\n"}},
       true},
      {"TABs and blanks kept; a line named twice takes the last text",
       true,
       "t.txt(1):p\nt.txt(1):\tq  \n",
       {{"t.txt", "a\nb\n"}},
       {{"t.txt", "\tq  \nb\n"}},
       true},
      {"an empty text empties the line",
       true,
       "e.txt(1):\r\n",
       {{"e.txt", "a\nb\n"}},
       {{"e.txt", "\nb\n"}},
       true},
      {"a line added to an LF file",
       true,
       "d.txt(3):z\n",
       {{"d.txt", "a\n"}},
       {{"d.txt", "a\nz\n"}},
       false},
      {"lines added to a CR LF file",
       true,
       "f.txt(9):y\nf.txt(9):z\n",
       {{"f.txt", "a\r\nb\r\n"}},
       {{"f.txt", "a\r\nb\r\ny\r\nz\r\n"}},
       false},
      {"a line added behind an unterminated last line",
       true,
       "g.txt(9):z\n",
       {{"g.txt", "a\r\nb"}},
       {{"g.txt", "a\r\nb\r\nz"}},
       false},
      {"lines far apart in a longer file",
       true,
       "n.txt(150):Y\nn.txt(2):X\nn.txt(299):Z\n",
       {{"n.txt", ManyLines("line 2", "line 150", "line 299")}},
       {{"n.txt", ManyLines("X", "Y", "Z")}},
       true},
      {"two files and a mismatch",
       true,
       "a.py(3):    return y\nnone\nb.txt(1):A\n",
       {{"a.py", kPython}, {"b.txt", "a\r\nb\r\n"}},
       {{"a.py", "def f():\n    x = 1\n    return y\n"}, {"b.txt", "A\r\nb\r\n"}},
       true},
  };
}

// The ways a gathered run writes: every target whole in memory, every
// target left in its file and read a few bytes at a time, and the longer
// ones left in their files and read in slices of a few blocks of lines.
const GatheringLimits kTinySlices = {0xFFFFFFFFu, 0xFFFFFFFFu, 4u << 20, 8, 512};
// Differs from kTinySlices only in the fourth value, 2000 against 8. ManyLines with its lines
// unchanged is 2742 bytes, the only text among the cases longer than 2000.
const GatheringLimits kBlockSlices = {0xFFFFFFFFu, 0xFFFFFFFFu, 4u << 20, 2000, 512};
// A null second member leaves the run its own limits. The tests trace a way by its index here, 0
// to 2, so a new way is covered by adding a row.
const PatchRunHooks kWays[] = {{nullptr, nullptr, nullptr},
                               {nullptr, &kTinySlices, nullptr},
                               {nullptr, &kBlockSlices, nullptr}};

// The program's folder is "bin" inside the scratch folder, apart from the Listing and its targets.
// What the run writes beside itself can so be told from what it writes beside the Listing.
struct RunOptionsTest : testing::Test {
  std::string dir, program;
  // Called again for each case in the loops, so that logs, undo Listings and targets of one case
  // cannot reach the next.
  void Fresh() {
    dir = MakeScratchDirectory();
    program = Join(dir, "bin");
    ASSERT_TRUE(CreateDirectoryA(program.c_str(), nullptr));
  }
  void SetUp() override { Fresh(); }
  std::string Path(const std::string& name) { return Join(dir, name); }
  // Runs inside the test's own process; no patchrun.exe is put into "bin", only its path is handed
  // over. The working directory belongs to the whole process, so it is saved and put back in case
  // the run moves it.
  int Run(const std::string& tail, const PatchRunHooks* hooks = nullptr) {
    char previous[MAX_PATH];
    GetCurrentDirectoryA(sizeof previous, previous);
    int code = PatchRunWith(Join(program, "patchrun.exe").c_str(), tail.c_str(), hooks);
    SetCurrentDirectoryA(previous);
    return code;
  }
  void Write(const Files& files) {
    for (const auto& file : files) WriteFixture(Path(file.first), file.second);
  }
  // Looks only at the files named. Files that should not be there need a check of their own.
  void Expect(const Files& files) {
    for (const auto& file : files)
      EXPECT_EQ(ReadFixture(Path(file.first)), file.second) << file.first;
  }
};

// Each case runs once for every way of writing, and all ways must give the same bytes. The status
// is 0 even for the Listing with the line "none", as a mismatch is no failure.
TEST_F(RunOptionsTest, ExactKeepsEveryByteAndEachLineEnd) {
  for (const PatchRunHooks& way : kWays) {
    for (const ExactCase& c : ExactCases()) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(&way - kWays);
      Fresh();
      Write(c.before);
      WriteFixture(Path("hits.txt"), c.listing);
      EXPECT_EQ(Run((c.exact ? "--exact " : "") + Path("hits.txt"), &way), 0);
      Expect(c.after);
    }
  }
}

// Run with --exact, the undo Listing gives back the tree byte for byte
// where no line was added; its names are the Listing's, beside it.
TEST_F(RunOptionsTest, UndoListingGivesTheTreeBack) {
  for (const PatchRunHooks& way : kWays) {
    for (const ExactCase& c : ExactCases()) {
      // The default grammar's case is left out because its line loses its own end, which an
      // --exact run would then keep as it is.
      if (!c.exact || !c.restorable) continue;
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(&way - kWays);
      Fresh();
      Write(c.before);
      WriteFixture(Path("hits.txt"), c.listing);
      EXPECT_EQ(Run("--exact --undo " + Path("undo.txt") + " " + Path("hits.txt"), &way), 0);
      Expect(c.after);
      // The undo Listing is itself an ordinary Listing. Its lines end in CR LF, yet LF targets
      // come back unchanged, because --exact takes the text from the Listing and the line end from
      // the target.
      EXPECT_EQ(Run("--exact " + Path("undo.txt"), &way), 0);
      Expect(c.before);
    }
  }
  Fresh();
  WriteFixture(Path("b.txt"), "a\r\nb\r\nc");
  WriteFixture(Path("hits.txt"), "b.txt(3):C\nb.txt(2):B\nb.txt(2):BB\n");
  EXPECT_EQ(Run("--exact --undo " + Path("undo.txt") + " " + Path("hits.txt")), 0);
  EXPECT_EQ(ReadFixture(Path("undo.txt")), "b.txt(2):b\r\nb.txt(3):c\r\n");
}

// An undo Listing elsewhere names its targets by their full paths.
TEST_F(RunOptionsTest, UndoListingElsewhereNamesFullPaths) {
  std::string other = Path("other");
  ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
  WriteFixture(Path("b.txt"), "a\nb\n");
  WriteFixture(Path("hits.txt"), "b.txt(1):A\n");
  // The undo Listing lies in another folder than the targets, so a bare "b.txt" in it would be
  // looked for in the wrong place.
  std::string undo = Join(other, "undo.txt");
  EXPECT_EQ(Run("--exact --undo " + undo + " " + Path("hits.txt")), 0);
  char full[MAX_PATH];
  // The expected name is asked of the platform, as the scratch path may be spelled otherwise than
  // its full form.
  ASSERT_GT(GetFullPathNameA(Path("b.txt").c_str(), sizeof full, full, nullptr), 0u);
  EXPECT_EQ(ReadFixture(undo), std::string(full) + "(1):a\r\n");
  EXPECT_EQ(Run("--exact " + undo), 0);
  EXPECT_EQ(ReadFixture(Path("b.txt")), "a\nb\n");
}

// An undo Listing is never written over, nor through a name put in its
// place: the run then does nothing.
TEST_F(RunOptionsTest, UndoListingMustBeNew) {
  WriteFixture(Path("b.txt"), "a\n");
  WriteFixture(Path("hits.txt"), "b.txt(1):A\n");
  WriteFixture(Path("undo.txt"), "kept\r\n");
  // The file already there makes the run stop with the status for nothing done. The checks below
  // show that it stops before any target or even the ResultLog is written.
  EXPECT_EQ(Run("--exact --undo " + Path("undo.txt") + " " + Path("hits.txt")),
            CommandLineExitCode(2));
  EXPECT_EQ(ReadFixture(Path("undo.txt")), "kept\r\n");
  EXPECT_EQ(ReadFixture(Path("b.txt")), "a\n");
  EXPECT_FALSE(FixtureExists(Path("res_hits.txt")));
}

// A dry run writes nothing at all, and its diff is the change the run
// makes.
TEST_F(RunOptionsTest, DryRunWritesNothingAndShowsTheRun) {
  for (const PatchRunHooks& way : kWays) {
    for (const ExactCase& c : ExactCases()) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(&way - kWays);
      Fresh();
      Write(c.before);
      WriteFixture(Path("hits.txt"), c.listing);
      // Kept in "bin", out of the folder whose files are checked for staying as they were.
      std::string diff = Join(program, "shown.diff");
      // A copy, since the ways are shared constants and each case has its own diff path. The hooks
      // hold only a pointer into `diff`, which therefore has to outlive the run.
      PatchRunHooks hooks = way;
      hooks.diffPath = diff.c_str();
      EXPECT_EQ(
          Run(std::string("--dry-run ") + (c.exact ? "--exact " : "") + Path("hits.txt"), &hooks),
          0);
      Expect(c.before);
      EXPECT_FALSE(FixtureExists(Path("res_hits.txt")));
      // The trace beside the program counts as writing too, so a dry run must not create it.
      EXPECT_FALSE(FixtureExists(Join(program, "D.TXT")));
      // Only the head of the first file's diff is looked at here; DryRunDiffs compares whole
      // texts.
      EXPECT_NE(ReadFixture(diff).find("--- a/" + c.before[0].first + "\n+++ b/"),
                std::string::npos);
    }
  }
}

TEST_F(RunOptionsTest, DryRunDiffs) {
  struct Case {
    const char* what;
    std::string listing;
    Files before;
    std::string diff;
  } cases[] = {
      {"runs of lines, CR LF kept in the lines",
       "b.txt(2):B\nb.txt(3):C\nb.txt(5):E\n",
       {{"b.txt", "a\r\nb\r\nc\r\nd\r\ne\r\n"}},
       "--- a/b.txt\n+++ b/b.txt\n@@ -2,2 +2,2 @@\n-b\r\n-c\r\n+B\r\n+C\r\n"
       "@@ -5,1 +5,1 @@\n-e\r\n+E\r\n"},
      {"an added line behind an unterminated one",
       "g.txt(2):B\ng.txt(9):z\n",
       {{"g.txt", "a\nb"}},
       "--- a/g.txt\n+++ b/g.txt\n@@ -2,1 +2,2 @@\n-b\n\\ No newline at end of file\n+B\n"
       "+z\n\\ No newline at end of file\n"},
      {"an unchanged line shows nothing", "s.txt(1):same\n", {{"s.txt", "same\n"}}, ""},
      {"a name with \\ gets /", "sub\\s.txt(1):new\n", {{"sub\\s.txt", "old\n"}},
       "--- a/sub/s.txt\n+++ b/sub/s.txt\n@@ -1,1 +1,1 @@\n-old\n+new\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    // Only the last case has a target in "sub"; the folder is made for all of them to keep the
    // loop plain.
    ASSERT_TRUE(CreateDirectoryA(Path("sub").c_str(), nullptr));
    Write(c.before);
    WriteFixture(Path("hits.txt"), c.listing);
    std::string diff = Join(program, "shown.diff");
    PatchRunHooks hooks = {nullptr, nullptr, diff.c_str()};
    EXPECT_EQ(Run("--dry-run --exact " + Path("hits.txt"), &hooks), 0);
    EXPECT_EQ(ReadFixture(diff), c.diff);
  }
}

// Without a file asked for, the diff goes to standard output where the
// platform has one, else beside the Listing, as res_<base name>.diff.
TEST_F(RunOptionsTest, DryRunDiffFileWhereNoConsole) {
  WriteFixture(Path("b.txt"), "a\n");
  WriteFixture(Path("hits.txt"), "b.txt(1):A\n");
  // Planted so that both outcomes can be seen: it stays where the diff goes to standard output and
  // is written over where it goes to this file. An undo Listing, by contrast, is never written
  // over.
  WriteFixture(Path("res_hits.diff"), "an earlier one\n");
  EXPECT_EQ(Run("--dry-run --exact " + Path("hits.txt")), 0);
  std::string diff = "--- a/b.txt\n+++ b/b.txt\n@@ -1,1 +1,1 @@\n-a\n+A\n";
  EXPECT_EQ(ReadFixture(Path("res_hits.diff")),
            AnswersCommandLineOptions() ? "an earlier one\n" : diff);
  EXPECT_EQ(ReadFixture(Path("b.txt")), "a\n");
}

// 0 when every PatchLine was replaced, 1 when one was not, 2 when nothing
// was done; the Windows tool's code stays 0.
TEST_F(RunOptionsTest, ExitStatus) {
  // One failed PatchLine is enough for 1, even when another was replaced, and a dry run foretells
  // the same status. With 2 the run did not start on its work: no Listing, an unknown option, or
  // an option without its value.
  struct Case {
    const char* what;
    std::string listing;  // hits.txt, when not empty
    std::string options;
    int status;
  } cases[] = {
      {"all replaced", "a.c(1):x\n", "", 0},
      {"mismatches do not count", "a.c(1):x\nnone\n", "--exact ", 0},
      {"a target not there", "a.c(1):x\nmissing.c(1):y\n", "", 1},
      {"a read-only target", "ro.c(1):x\n", "", 1},
      {"the dry run of a target not there", "missing.c(1):y\n", "--dry-run ", 1},
      {"no Listing", "", "", 2},
      {"an unknown option", "a.c(1):x\n", "--exakt ", 2},
      {"--undo without FILE", "a.c(1):x\n", "--undo", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    WriteFixture(Path("a.c"), "a\n");
    WriteFixture(Path("ro.c"), "r\n");
    MakeReadOnly(Path("ro.c"), true);
    // In the case without a Listing the file is not written, but the command line still names it.
    if (!c.listing.empty()) WriteFixture(Path("hits.txt"), c.listing);
    // For "--undo" the path is left off, as it would otherwise be taken for the option's FILE.
    std::string tail = c.options + (c.options == "--undo" ? "" : Path("hits.txt"));
    // The table holds the plain statuses; CommandLineExitCode turns them into what this platform's
    // tool returns.
    EXPECT_EQ(Run(tail), CommandLineExitCode(c.status));
    EXPECT_EQ(ReadFixture(Path("ro.c")), "r\n");
    // Made writable again before the next case leaves this folder behind.
    MakeReadOnly(Path("ro.c"), false);
  }
}

// Options count only at the very start. The first word that is not one begins the Listing, and
// everything from there is kept as it stands, with blanks, quotes and later "--exact" words. A
// leading blank or a lone "-" also begins the Listing. Words must match whole, so "--exactly" is
// refused, and help wins over version when both are asked for.
TEST(ReadOptionsTest, OnlyLeadingOptions) {
  struct Case {
    const char* tail;
    bool read;
    bool exact, dryRun;
    const char* undo;
    RunQuestion question;
    const char* listing;  // or the bad word
  } cases[] = {
      {"C:\\w\\hits.txt", true, false, false, "", kNoQuestion, "C:\\w\\hits.txt"},
      {"--exact /w/my hits.txt", true, true, false, "", kNoQuestion, "/w/my hits.txt"},
      {"--dry-run  --exact x", true, true, true, "", kNoQuestion, "x"},
      {"./--exact", true, false, false, "", kNoQuestion, "./--exact"},
      {"x --exact", true, false, false, "", kNoQuestion, "x --exact"},
      {" --exact x", true, false, false, "", kNoQuestion, " --exact x"},
      {"- x", true, false, false, "", kNoQuestion, "- x"},
      {"\"C:\\a b\\h.txt\"", true, false, false, "", kNoQuestion, "\"C:\\a b\\h.txt\""},
      {"--undo u.txt --exact h.txt", true, true, false, "u.txt", kNoQuestion, "h.txt"},
      {"--undo \"C:\\a b\\u.txt\" h.txt", true, false, false, "C:\\a b\\u.txt", kNoQuestion,
       "h.txt"},
      {"--version --help", true, false, false, "", kAskedHelp, ""},
      {"-h", true, false, false, "", kAskedHelp, ""},
      {"--version", true, false, false, "", kAskedVersion, ""},
      {"--exactly h.txt", false, false, false, "", kNoQuestion, "--exactly h.txt"},
      {"-x h.txt", false, false, false, "", kNoQuestion, "-x h.txt"},
      {"--exact --undo", false, true, false, "", kNoQuestion, "--undo"},
      {"--undo \"\" h.txt", false, false, false, "", kNoQuestion, "--undo \"\" h.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    RunOptions options;
    const char* bad = nullptr;
    // Must hold before going on, because the next check chooses between `listing` and `bad` by the
    // expected result.
    ASSERT_EQ(ReadOptions(c.tail, true, &options, &bad), c.read);
    EXPECT_STREQ(c.read ? options.listing : bad, c.listing);
    // Checked after a refusal too: "--exact --undo" fails at its second word, but the first has
    // already been taken in.
    EXPECT_EQ(options.exact, c.exact);
    EXPECT_EQ(options.dryRun, c.dryRun);
    EXPECT_STREQ(options.undoPath, c.undo);
    EXPECT_EQ(options.question, c.question);
  }
  char tooLong[400] = "--undo ";
  // The name begins at index 7, behind "--undo ", and ends at 306. The rest of the array is zero
  // from its initialiser, so the tail is terminated. At 300 characters the name is longer than
  // MAX_PATH, 260.
  memset(tooLong + 7, 'u', 300);
  RunOptions options;
  const char* bad = nullptr;
  EXPECT_FALSE(ReadOptions(tooLong, true, &options, &bad));
  // Where no question is answered, a question's word starts the Listing.
  const std::pair<const char*, const char*> unasked[] = {{"--version", "--version"},
                                                         {"--exact --help me", "--help me"}};
  // Here the second argument is false. "--exact --help me" still reads --exact, then takes "--help
  // me" as the Listing instead of a question.
  for (const auto& c : unasked) {
    SCOPED_TRACE(c.first);
    ASSERT_TRUE(ReadOptions(c.first, false, &options, &bad));
    EXPECT_STREQ(options.listing, c.second);
    EXPECT_EQ(options.question, kNoQuestion);
  }
}

}  // namespace
