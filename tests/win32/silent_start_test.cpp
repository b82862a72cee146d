// The Windows tool runs without a console: started with nothing it can run,
// it writes nothing, not even to a standard error it was handed.
#include "tests/program_run.h"

namespace {

using SilentStartTest = ProgramRunTest;

TEST_F(SilentStartTest, WritesNothingWhenItRunsNothing) {
  const char* tails[] = {"", "missing.txt"};
  for (const char* tail : tails) {
    SCOPED_TRACE(tail);
    std::string said = Path(std::string("said-") + (tail[0] ? "missing" : "nothing") + ".txt");
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE sink = CreateFileA(said.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                              0, nullptr);
    ASSERT_NE(sink, INVALID_HANDLE_VALUE);
    std::string line = "\"" + program + "\" " + tail;
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = sink;
    startup.hStdError = sink;
    PROCESS_INFORMATION process;
    ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &startup, &process));
    Finish(&process);
    CloseHandle(sink);
    EXPECT_EQ(ReadFixture(said), "");
  }
}

}  // namespace
