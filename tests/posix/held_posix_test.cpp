// A writer beside the run that waits for the target as the run's own
// opens do: while the run holds the target from its read to its rename, the
// writer's change can neither be lost nor overwrite the run's. On Windows
// the system refuses to replace an open file, so the hold there ends just
// before the move (see the README).
#include "patchlib/files/log_append.h"
#include "tests/program_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A program that appends to a target, opening it without sharing each time
// (waiting while it is held), beside a run that edits it line by line: no
// appended line and no recorded edit is lost.
TEST_F(ProgramRunTest, AppenderThatTakesTheLockLosesNothing) {
  const int kAppends = 20000;
  const int kEdits = 400;
  std::string start;
  for (int line = 1; line <= kEdits / 2; ++line) start += OldLine(line);
  WriteFixture(Path("a.c"), start);
  WriteFixture(Path("b.c"), start);
  std::string listing;
  for (int edit = 0; edit < kEdits; ++edit)
    listing += std::string(edit % 2 ? "b.c" : "a.c") + "(" + std::to_string(edit / 2 + 1) + "): new " +
               std::to_string(edit / 2 + 1) + "\r\n";
  WriteFixture(Path("hits.txt"), listing);
  PROCESS_INFORMATION run;
  ASSERT_TRUE(Launch(Path("hits.txt"), nullptr, &run));
  std::string target = Path("a.c");
  int appended = 0;
  while (appended < kAppends && WaitForSingleObject(run.hProcess, 0) != WAIT_OBJECT_0) {
    std::string line = "appended " + std::to_string(appended) + "\r\n";
    appended += AppendText(target.c_str(), line.c_str());
  }
  Finish(&run);
  std::vector<std::string> lines = Lines(ReadFixture(target));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kEdits / 2 + appended)) << appended << " appended";
  std::string claims = ReadFixture(Path("res_hits.txt"));
  int wrong = 0;
  for (int line = 1; line <= kEdits / 2; ++line) {
    bool claimed = claims.find("a.c " + std::to_string(line) + " new ") != std::string::npos;
    std::string expected = (claimed ? "new " : "old ") + std::to_string(line);
    wrong += lines[line - 1] != expected;
  }
  for (int k = 0; k < appended; ++k) wrong += lines[kEdits / 2 + k] != "appended " + std::to_string(k);
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(appended, 0);
}

}  // namespace
