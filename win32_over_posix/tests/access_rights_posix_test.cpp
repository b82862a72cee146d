// MAXIMUM_ALLOWED and the specific rights where permissions and other users
// come in: what only a POSIX system has, so the Windows build does not run
// these.
#include "tests/posix/posix_support.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

namespace {

const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenExisting(const std::string& path, DWORD access, DWORD share) {
  return CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// What an open with `access` did: "refused N", else "read R, write W" with
// R the bytes read and W "done" or the code.
std::string TryOpen(const std::string& path, DWORD access) {
  HANDLE file = OpenExisting(path, access, kShareAll);
  if (file == INVALID_HANDLE_VALUE) return "refused " + std::to_string(GetLastError());
  char bytes[8] = {};
  DWORD done = 0;
  ReadFile(file, bytes, sizeof bytes - 1, &done, nullptr);
  std::string outcome = std::string("read ") + bytes + ", write ";
  SetFilePointer(file, 0, nullptr, FILE_END);
  BOOL wrote = WriteFile(file, "!", 1, &done, nullptr);
  outcome += wrote ? "done" : std::to_string(GetLastError());
  CloseHandle(file);
  return outcome;
}

struct TestUser {
  uid_t uid = 0;
  gid_t gid = 0;
};

TestUser FindTestUser() {
  struct passwd* user = getpwnam("patchrun-test");
  return user ? TestUser{user->pw_uid, user->pw_gid} : TestUser{};
}

// Runs `work` in a child process as `user`: its exit code, or -1.
int AsUser(TestUser user, const std::function<int()>& work) {
  pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0) _exit(100);
    _exit(work());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct AccessRightsPosixTest : testing::Test {
  RamDirectory ram;
  TestUser user = FindTestUser();
  void SetUp() override {
    ASSERT_FALSE(ram.path.empty());
    ASSERT_EQ(chmod(ram.path.c_str(), 0777), 0);
  }
  std::string File(const char* name, mode_t mode) {
    std::string path = ram.path + "/" + name;
    WriteFixture(path, "data");
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path;
  }
};

// MAXIMUM_ALLOWED is what the caller may do: writing where it may write,
// and still reading where it may not.
TEST_F(AccessRightsPosixTest, MaximumAllowedIsWhatTheCallerMayDo) {
  if (geteuid() != 0 || user.uid == 0) GTEST_SKIP() << "needs root and the user patchrun-test";
  std::string readOnly = File("ro", 0444), othersReadable = File("theirs", 0644),
              everyones = File("ours", 0666);
  EXPECT_EQ(TryOpen(readOnly, MAXIMUM_ALLOWED), "read data, write 5");
  EXPECT_EQ(TryOpen(readOnly, GENERIC_WRITE), "refused 5");
  EXPECT_EQ(TryOpen(everyones, MAXIMUM_ALLOWED), "read data, write done");
  struct Case {
    std::string path;
    DWORD access;
    const char* outcome;
  };
  const Case cases[] = {
      {othersReadable, MAXIMUM_ALLOWED, "read data, write 5"},
      {othersReadable, GENERIC_WRITE, "refused 5"},
      {othersReadable, FILE_READ_DATA, "read data, write 5"},
      {everyones, MAXIMUM_ALLOWED, "read data!, write done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.access));
    EXPECT_EQ(AsUser(user, [&] { return TryOpen(c.path, c.access) == c.outcome ? 0 : 1; }), 0);
  }
  EXPECT_EQ(ReadFixture(othersReadable), "data");
  EXPECT_EQ(ReadFixture(everyones), "data!!");
}

// Granted every right the file permits, MAXIMUM_ALLOWED counts as reading,
// writing (where it may write) and deletion against the share modes of the
// other opens; an open for attributes alone meets none of them.
TEST_F(AccessRightsPosixTest, MaximumAllowedAsksForTheDataAccessItHas) {
  struct Case {
    mode_t mode;
    DWORD share;  // of a second open for reading
    bool opens;
  };
  const Case cases[] = {
      {0644, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
      {0644, FILE_SHARE_READ | FILE_SHARE_DELETE, false},
      {0644, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {0444, FILE_SHARE_READ | FILE_SHARE_DELETE, true},
      {0444, FILE_SHARE_READ, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.share));
    std::string path = File("f", c.mode);
    HANDLE held = OpenExisting(path, MAXIMUM_ALLOWED, FILE_SHARE_READ);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    HANDLE second = OpenExisting(path, GENERIC_READ, c.share);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.opens);
    if (!c.opens) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    CloseHandle(second);
    HANDLE attributes = OpenExisting(path, FILE_READ_ATTRIBUTES, 0);
    EXPECT_NE(attributes, INVALID_HANDLE_VALUE);
    CloseHandle(attributes);
    CloseHandle(held);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    DeleteFileA(path.c_str());
  }
}

// Another user that may only read a file in a shared folder holds it with
// FILE_READ_DATA sharing nothing: this process's write is refused as a
// sharing violation, an open for its attributes alone still passes, and
// the hold ends with that user's process.
TEST_F(AccessRightsPosixTest, AnotherUsersReadDataHoldsAgainstWriters) {
  if (geteuid() != 0 || user.uid == 0) GTEST_SKIP() << "needs root and the user patchrun-test";
  std::string path = File("held", 0644);
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    close(done[1]);
    if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0) _exit(100);
    HANDLE file = OpenExisting(path, FILE_READ_DATA, 0);
    char mark = file == INVALID_HANDLE_VALUE ? 'n' : 'y';
    if (write(ready[1], &mark, 1) != 1) _exit(101);
    char end;
    while (read(done[0], &end, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(done[0]);
  char mark = 0;
  ASSERT_EQ(read(ready[0], &mark, 1), 1);
  EXPECT_EQ(mark, 'y');
  EXPECT_EQ(OpenExisting(path, GENERIC_WRITE, kShareAll), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  HANDLE attributes = OpenExisting(path, FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0);
  EXPECT_NE(attributes, INVALID_HANDLE_VALUE);
  CloseHandle(attributes);
  close(done[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(ready[0]);
  HANDLE writer = OpenExisting(path, GENERIC_WRITE, 0);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE);
  CloseHandle(writer);
}

}  // namespace
