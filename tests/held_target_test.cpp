// A target is the file the name reaches when it is read, and it stays that
// file, held, until its new contents are in place: folder names that the
// system trims are read once, names the system keeps whole reach the file
// they spell, and other writers at the same time lose nothing.
#include "app/patch_run.h"
#include "tests/program_run.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// The folder `name` below `dir`, made by its exact bytes: the verbatim form
// trims nothing.
void MakeExactFolder(const std::string& dir, const std::string& name) {
  std::string exact = "\\\\?\\" + dir + "\\" + name;
  ASSERT_TRUE(CreateDirectoryA(exact.c_str(), nullptr)) << name << " " << GetLastError();
}

std::string ReadExact(const std::string& dir, const std::string& name) {
  return ReadFixture("\\\\?\\" + dir + "\\" + name);
}

struct DottedCase {
  const char* what;
  const char* name;                  // as the Listing writes it
  std::vector<const char*> folders;  // made by their exact bytes, outermost first
  const char* onWindows;             // the one file the name reaches
  const char* onPosix;
};

// Every folder holds a y.c of its own; only the one the name reaches when
// it is read gets the edit, and no new file stays behind.
TEST(HeldTargetTest, FolderNamesEndingInDotsAreReadOnce) {
  const DottedCase cases[] = {
      {"one dot too many", "sub..\\y.c", {"sub..", "sub.", "sub"}, "sub.\\y.c", "sub..\\y.c"},
      {"two dots too many",
       "sub...\\y.c",
       {"sub...", "sub..", "sub.", "sub"},
       "sub..\\y.c",
       "sub...\\y.c"},
      {"a blank between dots",
       "sub. .\\y.c",
       {"sub. ", "sub. .", "sub.", "sub"},
       "sub. \\y.c",
       "sub. .\\y.c"},
      {"two such folders",
       "a..\\b..\\y.c",
       {"a..", "a.", "a", "a..\\b..", "a.\\b.", "a.\\b", "a\\b.", "a\\b"},
       "a.\\b.\\y.c",
       "a..\\b..\\y.c"},
  };
  for (const DottedCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = MakeScratchDirectory();
    for (const char* folder : c.folders) {
      MakeExactFolder(dir, folder);
      WriteFixture("\\\\?\\" + dir + "\\" + folder + "\\y.c", std::string("old ") + folder + "\r\n");
    }
    WriteFixture(Join(dir, "hits.txt"), std::string(c.name) + "(1): B\r\n");
    char previous[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
    PatchRunAt(Join(dir, "patchrun.exe").c_str(), Join(dir, "hits.txt").c_str());
    SetCurrentDirectoryA(previous);
    for (const char* folder : c.folders) {
      std::string file = std::string(folder) + "\\y.c";
      const char* reached = NamesLoseTrailingDots() ? c.onWindows : c.onPosix;
      std::string expected = file == reached ? "B\r\n" : std::string("old ") + folder + "\r\n";
      EXPECT_EQ(ReadExact(dir, file), expected) << file;
      WIN32_FIND_DATAA found;
      HANDLE search = FindFirstFileA(("\\\\?\\" + dir + "\\" + folder + "\\~pr*").c_str(), &found);
      EXPECT_EQ(search, INVALID_HANDLE_VALUE) << folder << " keeps " << found.cFileName;
      if (search != INVALID_HANDLE_VALUE) FindClose(search);
    }
    EXPECT_EQ(ReadFixture(Join(dir, "res_hits.txt")), std::string(c.name) + " 1 B\r\nCompleted.\r\n");
  }
}

struct TrailingNameCase {
  const char* name;       // as the Listing writes it
  const char* onWindows;  // the one file it edits; null: not read
  const char* onPosix;
};

// Files whose names differ only in trailing dots and blanks: on Windows a
// PatchLine edits the file without them, on POSIX the file it spells.
TEST(HeldTargetTest, TrailingDotsAndBlanksNameTheirOwnFileOnPosix) {
  const char* const files[] = {"a.c", "a.c.", "b.c.", "c.c", "c.c ", "sub\\y.c", "sub.\\y.c"};
  const TrailingNameCase cases[] = {
      {"a.c", "a.c", "a.c"},
      {"a.c.", "a.c", "a.c."},
      {"b.c.", nullptr, "b.c."},
      {"c.c ", "c.c", "c.c "},
      {"c.c. .", "c.c", nullptr},
      {"sub.\\y.c", "sub\\y.c", "sub.\\y.c"},
  };
  for (const TrailingNameCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = MakeScratchDirectory();
    MakeExactFolder(dir, "sub");
    MakeExactFolder(dir, "sub.");
    for (const char* file : files) WriteFixture("\\\\?\\" + Join(dir, file), std::string("old ") + file + "\r\n");
    WriteFixture(Join(dir, "hits.txt"), std::string(c.name) + "(1): X\r\n");
    char previous[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
    PatchRunAt(Join(dir, "patchrun.exe").c_str(), Join(dir, "hits.txt").c_str());
    SetCurrentDirectoryA(previous);
    const char* reached = NamesLoseTrailingDots() ? c.onWindows : c.onPosix;
    for (const char* file : files) {
      bool edited = reached && strcmp(file, reached) == 0;
      EXPECT_EQ(ReadExact(dir, file), edited ? "X\r\n" : std::string("old ") + file + "\r\n") << file;
    }
    std::string record = reached ? std::string(c.name) + " 1 X\r\n" : "not read " + Join(dir, c.name) + "\n";
    EXPECT_EQ(ReadFixture(Join(dir, "res_hits.txt")), record + "Completed.\r\n");
  }
}

// Lines 1 to kLines of each of kFiles files; run `parity` edits the odd or
// the even ones.
const int kFiles = 24;
const int kLines = 60;

std::string TargetName(int file) { return "t" + std::to_string(file) + ".c"; }

// A ResultLog's records: most end in CR LF, a NotReadRecord in LF alone.
std::vector<std::string> Records(const std::string& log) {
  std::vector<std::string> records;
  for (size_t start = 0; start < log.size();) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    size_t length = end - start;
    if (length > 0 && log[end - 1] == '\r') --length;
    records.push_back(log.substr(start, length));
    start = end + 1;
  }
  return records;
}

std::string EditText(char run, int file, int line) {
  return std::string(1, run) + " " + std::to_string(file) + " " + std::to_string(line);
}

// A file the test holds all through the runs: each names it first, and its
// NotReadRecord comes right before a ReplacedRecord.
const char kHeld[] = "held.c";

// Each PatchLine names another file than the one before: every one is a
// write of its own, and the two runs meet on the same files all the time.

std::string ListingOf(char run, int parity) {
  std::string listing = std::string(kHeld) + "(1): " + run + "\r\n";
  for (int line = 1 + parity; line <= kLines; line += 2)
    for (int file = 0; file < kFiles; ++file)
      listing += TargetName(file) + "(" + std::to_string(line) + "): " + EditText(run, file, line) + "\r\n";
  return listing;
}

// Two runs started together on the same files: every edit a ResultLog
// claims is in its file, and every line no run claims is as it was.
TEST_F(ProgramRunTest, TwoRunsAtOnceLoseNoRecordedEdit) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string start;
    for (int line = 1; line <= kLines; ++line) start += OldLine(line);
    for (int file = 0; file < kFiles; ++file) WriteFixture(Path(TargetName(file)), start);
    WriteFixture(Path("odd.txt"), ListingOf('o', 0));
    WriteFixture(Path("even.txt"), ListingOf('e', 1));
    DeleteFileA(Path("res_odd.txt").c_str());
    DeleteFileA(Path("res_even.txt").c_str());
    WriteFixture(Path(kHeld), "held\r\n");
    HANDLE held = CreateFileA(Path(kHeld).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    PROCESS_INFORMATION odd, even;
    ASSERT_TRUE(Launch(Path("odd.txt"), nullptr, &odd));
    ASSERT_TRUE(Launch(Path("even.txt"), nullptr, &even));
    Finish(&odd);
    Finish(&even);
    CloseHandle(held);
    EXPECT_EQ(ReadFixture(Path(kHeld)), "held\r\n");
    std::vector<std::vector<std::string>> files;
    for (int file = 0; file < kFiles; ++file) files.push_back(Lines(ReadFixture(Path(TargetName(file)))));
    int claimed = 0, lost = 0, unclaimed = 0;
    std::string example, unclaimedExample, unparsed;
    for (const char* log : {"res_odd.txt", "res_even.txt"}) {
      std::vector<std::string> records = Records(ReadFixture(Path(log)));
      ASSERT_FALSE(records.empty()) << log;
      EXPECT_EQ(records[0], "not read " + Path(kHeld)) << log;
      for (const std::string& record : records) {
        int file = 0, line = 0;
        char run = 0;
        if (sscanf(record.c_str(), "t%d.c %d %c", &file, &line, &run) != 3) {
          if (record != "Completed.") unparsed += log + (": " + record) + "\n";
          continue;
        }
        ASSERT_TRUE(file >= 0 && file < kFiles && line >= 1 && line <= kLines) << record;
        ASSERT_EQ(files[file].size(), static_cast<size_t>(kLines)) << TargetName(file);
        ++claimed;
        if (files[file][line - 1] != EditText(run, file, line)) {
          ++lost;
          example = record + " but the file holds " + files[file][line - 1];
        }
        files[file][line - 1] = "";  // claimed: checked
      }
    }
    for (int file = 0; file < kFiles; ++file)
      for (int line = 1; line <= kLines && files[file].size() == kLines; ++line)
        if (!files[file][line - 1].empty() && files[file][line - 1] + "\r\n" != OldLine(line)) {
          ++unclaimed;
          unclaimedExample = TargetName(file) + " line " + std::to_string(line) + " holds " +
                             files[file][line - 1];
        }
    EXPECT_GT(claimed, 0);
    EXPECT_EQ(lost, 0) << "of " << claimed << " claimed, e.g. " << example;
    EXPECT_EQ(unclaimed, 0) << "e.g. " << unclaimedExample << "; records that are none:\n"
                            << unparsed;
  }
}

}  // namespace
