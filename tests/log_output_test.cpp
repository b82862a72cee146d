/*
 * Takes a LogOutput through its whole course on a real file: start it on an open handle and a
 * caller's buffer, put bytes, drain it, close the handle. The drain comes before the close because
 * the last bytes may still be in the buffer. One test compares the file with the pieces joined in
 * order, the other makes a write fail and looks at the state that is left.
 */
#include "app/log_output.h"
#include "patchlib/files/file_io.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Pieces put through a buffer of 4 bytes: what reaches the file, in order.
struct PutCase {
  const char* name;
  std::vector<std::string> pieces;
};

const PutCase kPutCases[] = {
    {"nothing", {}},
    {"one byte", {"a"}},
    {"the buffer exactly", {"abcd"}},
    {"the buffer and one", {"abcd", "e"}},
    {"one piece over three buffers", {"abcdefghijk"}},
    {"pieces across the buffer's end", {"abc", "defgh", "", "i", "jklmnopq"}},
};

TEST(LogOutputTest, PutsEveryByteInOrder) {
  std::string dir = MakeScratchDirectory();
  for (const PutCase& c : kPutCases) {
    SCOPED_TRACE(c.name);
    std::string path = Join(dir, "log.txt");
    WriteFixture(path, "");
    HANDLE file = OpenForUpdate(path.c_str());
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    BYTE buffer[4];
    LogOutput output = StartLogOutput(file, buffer, sizeof buffer);
    std::string expected;
    for (const std::string& piece : c.pieces) {
      PutLogBytes(&output, piece.data(), static_cast<DWORD>(piece.size()));
      expected += piece;
    }
    DrainLogOutput(&output);
    CloseFile(file);
    EXPECT_FALSE(output.failed);
    EXPECT_EQ(ReadFixture(path), expected);
  }
}

// A write that fails loses what follows too: the log never gets a later
// record without the one before it.
TEST(LogOutputTest, AFailedWriteLosesTheRest) {
  std::string path = Join(MakeScratchDirectory(), "log.txt");
  WriteFixture(path, "kept");
  // A handle opened for reading refuses writes, which brings about the failure.
  HANDLE file = OpenForRead(path.c_str());
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  BYTE buffer[4];
  LogOutput output = StartLogOutput(file, buffer, sizeof buffer);
  // Six bytes overfill the buffer of 4, so a write is tried, and fails, before the drain.
  PutLogBytes(&output, "abcdef", 6);
  EXPECT_TRUE(output.failed);
  DrainLogOutput(&output);
  CloseFile(file);
  EXPECT_TRUE(output.failed);
  EXPECT_EQ(output.used, 0u);
  EXPECT_EQ(ReadFixture(path), "kept");
}

}  // namespace
