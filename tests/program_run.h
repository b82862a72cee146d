// The real patchrun program run as processes of their own beside a test,
// on files of the test's scratch folder, and the lines tests check there.
#pragma once

#include "tests/support.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

// The real program, copied into a scratch folder (its TraceFile lands
// beside it), started as processes of their own.
struct ProgramRunTest : testing::Test {
  std::string dir = MakeScratchDirectory();
  std::string program;
  void SetUp() override {
    program = CopyPatchRunInto(dir);
    ASSERT_FALSE(program.empty());
  }
  std::string Path(const std::string& name) { return Join(dir, name); }
  // Starts the program on the command-line tail `tail` from `current` (null:
  // this process's working directory).
  bool Launch(const std::string& tail, const char* current, PROCESS_INFORMATION* process) {
    std::string line = "\"" + program + "\" " + tail;
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    return CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, current, &startup,
                          process);
  }
  // Waits for its end (two minutes at most) and closes its handles.
  void Finish(PROCESS_INFORMATION* process) {
    EXPECT_EQ(WaitForSingleObject(process->hProcess, 120000), WAIT_OBJECT_0);
    CloseHandle(process->hProcess);
    if (process->hThread) CloseHandle(process->hThread);
  }
};

// "old N" CR LF: line N as a test's target starts.
inline std::string OldLine(int line) { return "old " + std::to_string(line) + "\r\n"; }

// The lines of a CR LF text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

