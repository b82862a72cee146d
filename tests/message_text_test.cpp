/*
 * Pins the exact bytes and the returned lengths of FormatMessageA for system error codes, both
 * when the system allocates the text and when the caller supplies the buffer. The language is
 * passed explicitly, so the results do not depend on the locale of the machine. Failures are
 * checked through the return value 0 and the last error.
 */
#include "patchlib/platform/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// IGNORE_INSERTS leaves any "%1" in a text as it stands, which is needed because no insert
// arguments are passed.
const DWORD kSystemText = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                          FORMAT_MESSAGE_IGNORE_INSERTS;
// The user's language follows the locale (Japanese in the Windows test run).
const DWORD kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

struct TextCase {
  DWORD code;
  const char* text;
};

// The codes the POSIX layer reports, with the bytes the Windows build gets.
TEST(MessageTextTest, SystemTextsOfTheCodesTheLayerReports) {
  const TextCase cases[] = {
      {ERROR_SUCCESS, "Success.\r\n"},
      {ERROR_FILE_NOT_FOUND, "File not found.\r\n"},
      {ERROR_PATH_NOT_FOUND, "Path not found.\r\n"},
      {ERROR_TOO_MANY_OPEN_FILES, "Too many open files.\r\n"},
      {ERROR_ACCESS_DENIED, "Access denied.\r\n"},
      {ERROR_INVALID_HANDLE, "Invalid handle.\r\n"},
      {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory.\r\n"},
      {ERROR_NO_MORE_FILES, "No more files.\r\n"},
      {ERROR_GEN_FAILURE, "General failure.\r\n"},
      {ERROR_SHARING_VIOLATION, "Sharing violation.\r\n"},
      {ERROR_HANDLE_EOF, "End of file.\r\n"},
      {ERROR_NOT_SUPPORTED, "Request not supported.\r\n"},
      {ERROR_FILE_EXISTS, "File exists.\r\n"},
      {ERROR_INVALID_PARAMETER, "Invalid parameter.\r\n"},
      {ERROR_DISK_FULL, "Disk full.\r\n"},
      {ERROR_INSUFFICIENT_BUFFER, "Insufficient buffer.\r\n"},
      {ERROR_INVALID_NAME, "Invalid name.\r\n"},
      {ERROR_NEGATIVE_SEEK, "Negative seek.\r\n"},
      {ERROR_DIR_NOT_EMPTY, "Directory is not empty.\r\n"},
      {ERROR_NOT_LOCKED, "Segment not locked.\r\n"},
      {ERROR_ALREADY_EXISTS, "File already exists.\r\n"},
      {ERROR_FILENAME_EXCED_RANGE, "File name is too long.\r\n"},
      {ERROR_DIRECTORY, "Directory name invalid.\r\n"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.code);
    // Reset on every pass, so that a non-null pointer afterwards proves that this call set it.
    char* text = nullptr;
    DWORD length = FormatMessageA(kSystemText, nullptr, c.code, kEnglish,
                                  reinterpret_cast<LPSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), c.text);
    // The length leaves out the NUL: "File not found." has 15 characters and CR LF adds 2, which
    // gives 17.
    EXPECT_EQ(length, strlen(c.text));
    // LocalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(LocalFree(text), nullptr);
  }
}

TEST(MessageTextTest, CodeWithoutTextGivesNothing) {
  char* text = nullptr;
  EXPECT_EQ(FormatMessageA(kSystemText, nullptr, 12345, kEnglish,
                           reinterpret_cast<LPSTR>(&text), 0, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), 317u);
  // The pointer keeps its null value after the failure, so there is nothing to free.
  EXPECT_EQ(text, nullptr);
}

// Without ALLOCATE_BUFFER the text goes to the caller's buffer, NUL and all.
TEST(MessageTextTest, CallersBufferMustHoldTextAndNul) {
  // 17 characters and the NUL fill these 18 bytes exactly.
  char exact[18];
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND,
                           kEnglish, exact, sizeof exact, nullptr),
            17u);
  EXPECT_EQ(std::string(exact), "File not found.\r\n");
  // One byte less has room for the characters but not for the NUL. The call then fails with 0
  // instead of giving a cut text.
  char small[17];
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND,
                           kEnglish, small, sizeof small, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
