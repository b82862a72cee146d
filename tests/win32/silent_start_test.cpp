// The Windows tool runs without a console: started with nothing it can run,
// asked for help, or unable to write its logs, it writes nothing, not even
// to a standard error it was handed; its command line holds no options.
#include "tests/program_run.h"

namespace {

struct SilentStartTest : ProgramRunTest {
  // Runs the program on `tail` with standard output and error handed to a
  // file; what it wrote there.
  std::string RunSaying(const std::string& tail, int run) {
    std::string said = Path("said-" + std::to_string(run) + ".txt");
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE sink = CreateFileA(said.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                              0, nullptr);
    EXPECT_NE(sink, INVALID_HANDLE_VALUE);
    std::string line = "\"" + program + "\" " + tail;
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = sink;
    startup.hStdError = sink;
    PROCESS_INFORMATION process;
    EXPECT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &startup, &process));
    Finish(&process);
    CloseHandle(sink);
    return ReadFixture(said);
  }
};

TEST_F(SilentStartTest, WritesNothingWhenItRunsNothing) {
  const char* tails[] = {"", "missing.txt", "--help", "-h"};
  int run = 0;
  for (const char* tail : tails) {
    SCOPED_TRACE(tail);
    EXPECT_EQ(RunSaying(tail, ++run), "");
  }
}

// --version is the name of a Listing here, beside the program; a log that
// cannot be written (a folder in its place) is lost without a word.
TEST_F(SilentStartTest, TakesEveryTailForAListing) {
  WriteFixture(Path("a.c"), "old\r\nold\r\n");
  WriteFixture(Path("--version"), "a.c(1): one\r\n");
  EXPECT_EQ(RunSaying("--version", 1), "");
  EXPECT_EQ(ReadFixture(Path("a.c")), "one\r\nold\r\n");
  EXPECT_EQ(ReadFixture(Path("res_--version.txt")), "a.c 1 one\r\nCompleted.\r\n");
  WriteFixture(Path("hits.txt"), "a.c(2): two\r\n");
  ASSERT_TRUE(CreateDirectoryA(Path("res_hits.txt").c_str(), nullptr));
  ASSERT_TRUE(DeleteFileA(Path("D.TXT").c_str()));
  ASSERT_TRUE(CreateDirectoryA(Path("D.TXT").c_str(), nullptr));
  EXPECT_EQ(RunSaying(Path("hits.txt"), 2), "");
  EXPECT_EQ(ReadFixture(Path("a.c")), "one\r\ntwo\r\n");
}

}  // namespace
