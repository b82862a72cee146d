// CreateFileA's dispositions, directories, access and attributes as Windows
// answers them, on both targets (found by probing under Wine).
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const DWORD kRead = GENERIC_READ;
const DWORD kWrite = GENERIC_WRITE;
const DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
const DWORD kBackup = FILE_FLAG_BACKUP_SEMANTICS;

// "f" holds "abc", "ro" holds "abc" and is read-only, "d" is an empty
// directory.
struct CreateFileTest : testing::Test {
  std::string dir = MakeScratchDirectory();
  std::string Path(const std::string& name) { return Join(dir, name); }
  void SetUp() override {
    ASSERT_TRUE(CreateDirectoryA(Path("d").c_str(), nullptr));
    ResetFiles();
  }
  void TearDown() override { MakeReadOnly(Path("ro"), false); }
  void ResetFiles() {
    WriteFixture(Path("f"), "abc");
    if (FixtureExists(Path("ro"))) MakeReadOnly(Path("ro"), false);
    WriteFixture(Path("ro"), "abc");
    MakeReadOnly(Path("ro"), true);
    DeleteFileA(Path("n").c_str());
  }
  // The open's handle (closed again) and last error.
  bool Opens(const std::string& name, DWORD access, DWORD disposition, DWORD flags,
             DWORD* error) {
    SetLastError(0xDEAD);
    HANDLE file = CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              disposition, flags, nullptr);
    *error = GetLastError();
    if (file == INVALID_HANDLE_VALUE) return false;
    EXPECT_TRUE(CloseHandle(file));
    return true;
  }
};

TEST_F(CreateFileTest, DispositionOutsideOneToFiveIsAnInvalidParameter) {
  for (const char* name : {"f", "d", "n", "none\\x"}) {
    for (DWORD flags : {static_cast<DWORD>(0), kBackup}) {
      for (DWORD disposition : {0u, 6u, 100u}) {
        SCOPED_TRACE(testing::Message() << name << " flags " << flags << " disposition " << disposition);
        DWORD error = 0;
        EXPECT_FALSE(Opens(Path(name), kReadWrite, disposition, flags, &error));
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
      }
    }
  }
  EXPECT_EQ(ReadFixture(Path("f")), "abc");
  EXPECT_FALSE(FixtureExists(Path("n")));
}

struct OpenCase {
  const char* what;
  const char* name;
  DWORD access;
  DWORD disposition;
  bool opens;
  DWORD error;
  const char* after;  // the file's bytes afterwards
};

// A truncating disposition needs no write access, but a writable file.
TEST_F(CreateFileTest, DispositionsCreateAndTruncateWhateverTheAccess) {
  const OpenCase cases[] = {
      {"create always a new file, read access", "n", kRead, CREATE_ALWAYS, true, 0, ""},
      {"create always over a file, read access", "f", kRead, CREATE_ALWAYS, true,
       ERROR_ALREADY_EXISTS, ""},
      {"create always over a file, no access", "f", 0, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS,
       ""},
      {"truncate, read access", "f", kRead, TRUNCATE_EXISTING, true, 0, ""},
      {"truncate a missing file", "n", kRead, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND,
       "<missing>"},
      {"open always a file", "f", kRead, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "abc"},
      {"create new over a file", "f", kRead, CREATE_NEW, false, ERROR_FILE_EXISTS, "abc"},
      {"create always over a read-only file", "ro", kRead, CREATE_ALWAYS, false,
       ERROR_ACCESS_DENIED, "abc"},
      {"truncate a read-only file", "ro", kRead, TRUNCATE_EXISTING, false, ERROR_ACCESS_DENIED,
       "abc"},
      {"write a read-only file", "ro", kWrite, OPEN_EXISTING, false, ERROR_ACCESS_DENIED, "abc"},
      {"read a read-only file", "ro", kRead, OPEN_EXISTING, true, 0, "abc"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResetFiles();
    DWORD error = 0;
    EXPECT_EQ(Opens(Path(c.name), c.access, c.disposition, 0, &error), c.opens);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(ReadFixture(Path(c.name)), c.after);
  }
}

struct DirectoryCase {
  const char* name;  // in the scratch directory, or a drive's root
  DWORD access;
  DWORD disposition;
  DWORD flags;
  bool opens;
  DWORD error;
};

// Backup semantics open a directory (spelt with or without its separator,
// a drive's root too); without them a directory is refused, and a name in
// a directory's form that is no directory is an invalid name.
TEST_F(CreateFileTest, DirectoriesOpenWithBackupSemantics) {
  const DirectoryCase cases[] = {
      {"d", kRead, OPEN_EXISTING, 0, false, ERROR_ACCESS_DENIED},
      {"d\\", kRead, OPEN_EXISTING, 0, false, ERROR_ACCESS_DENIED},
      {"d", kReadWrite, CREATE_ALWAYS, 0, false, ERROR_ACCESS_DENIED},
      {"d", kRead, CREATE_NEW, 0, false, ERROR_FILE_EXISTS},
      {"C:\\", kRead, OPEN_EXISTING, 0, false, ERROR_ACCESS_DENIED},
      {"d", kRead, OPEN_EXISTING, kBackup, true, 0},
      {"d\\", kReadWrite, OPEN_EXISTING, kBackup, true, 0},
      {"d", 0, OPEN_EXISTING, kBackup, true, 0},
      {"d", kRead, OPEN_ALWAYS, kBackup, true, ERROR_ALREADY_EXISTS},
      {"d", kRead, CREATE_ALWAYS, kBackup, false, ERROR_FILE_EXISTS},
      {"d", kReadWrite, TRUNCATE_EXISTING, kBackup, false, ERROR_FILE_EXISTS},
      {"d", kRead, CREATE_NEW, kBackup, false, ERROR_FILE_EXISTS},
      {"C:\\", kRead, OPEN_EXISTING, kBackup, true, 0},
      {"f\\", kRead, OPEN_EXISTING, 0, false, ERROR_INVALID_NAME},
      {"f\\", kRead, OPEN_EXISTING, kBackup, false, ERROR_INVALID_NAME},
      {"f\\", kRead, CREATE_NEW, 0, false, ERROR_FILE_EXISTS},
      {"n\\", kRead, OPEN_EXISTING, kBackup, false, ERROR_FILE_NOT_FOUND},
      {"n\\", kReadWrite, CREATE_ALWAYS, 0, false, ERROR_INVALID_NAME},
      {"none\\x\\", kRead, OPEN_EXISTING, kBackup, false, ERROR_PATH_NOT_FOUND},
  };
  for (const DirectoryCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " access " << c.access << " disposition "
                                    << c.disposition << " flags " << c.flags);
    std::string name = c.name[1] == ':' ? c.name : Path(c.name);
    DWORD error = 0;
    EXPECT_EQ(Opens(name, c.access, c.disposition, c.flags, &error), c.opens);
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(GetFileAttributesA(Path("d").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(FixtureExists(Path("n")));
  EXPECT_EQ(ReadFixture(Path("f")), "abc");
}

TEST_F(CreateFileTest, ADirectoryHandleHoldsNoBytes) {
  HANDLE folder = CreateFileA(Path("d").c_str(), kRead, 0, nullptr, OPEN_EXISTING, kBackup, nullptr);
  ASSERT_NE(folder, INVALID_HANDLE_VALUE);
  char byte = 0;
  DWORD done = 7;
  EXPECT_FALSE(ReadFile(folder, &byte, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  EXPECT_EQ(done, 0u);
  EXPECT_FALSE(WriteFile(folder, &byte, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(GetFileSize(folder, nullptr), 0u);
  BY_HANDLE_FILE_INFORMATION information;
  ASSERT_TRUE(GetFileInformationByHandle(folder, &information));
  EXPECT_TRUE(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(CreateFileA(Path("d").c_str(), kRead, 0, nullptr, OPEN_EXISTING, kBackup, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(CloseHandle(folder));
}

struct AccessCase {
  DWORD access;
  DWORD disposition;
  bool reads, writes;
};

// What a handle may do is what it asked for, whatever the open needed for
// itself (a truncation writes).
TEST_F(CreateFileTest, AHandleDoesWhatItsAccessAllows) {
  const AccessCase cases[] = {
      {kRead, OPEN_EXISTING, true, false},      {kWrite, OPEN_EXISTING, false, true},
      {kReadWrite, OPEN_EXISTING, true, true},  {0, OPEN_EXISTING, false, false},
      {kRead, CREATE_ALWAYS, true, false},      {0, TRUNCATE_EXISTING, false, false},
  };
  for (const AccessCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "access " << c.access << " disposition " << c.disposition);
    ResetFiles();
    HANDLE file = CreateFileA(Path("f").c_str(), c.access, 0, nullptr, c.disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char byte = 0;
    DWORD done = 7;
    EXPECT_EQ(ReadFile(file, &byte, 1, &done, nullptr), c.reads);
    if (!c.reads) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(WriteFile(file, "x", 1, &done, nullptr), c.writes);
    if (!c.writes) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(done, c.writes ? 1u : 0u);
    EXPECT_EQ(FlushFileBuffers(file), c.writes);
    if (!c.writes) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    // (Wine lets a handle that truncated at its open set the end of the file.)
    if (c.disposition == OPEN_EXISTING) {
      EXPECT_EQ(SetEndOfFile(file), c.writes);
      if (!c.writes) {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
      }
    }
    EXPECT_TRUE(CloseHandle(file));
  }
}

struct CreatedAttributesCase {
  const char* what;
  DWORD disposition;
  DWORD attributes;
  bool existed;
  DWORD after;
};

// The attributes asked for go to a file the open makes; a file that was
// there keeps its own. A read-only file made so is written through the
// handle that made it.
TEST_F(CreateFileTest, AttributesAreGivenToTheFileTheOpenMakes) {
  const CreatedAttributesCase cases[] = {
      {"create always, read-only", CREATE_ALWAYS, FILE_ATTRIBUTE_READONLY, false, 0x21},
      {"create new, read-only", CREATE_NEW, FILE_ATTRIBUTE_READONLY, false, 0x21},
      {"open always a new file, read-only", OPEN_ALWAYS, FILE_ATTRIBUTE_READONLY, false, 0x21},
      {"create always, hidden", CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN, false, 0x22},
      {"create new, system", CREATE_NEW, FILE_ATTRIBUTE_SYSTEM, false, 0x24},
      {"create always over a file, read-only", CREATE_ALWAYS, FILE_ATTRIBUTE_READONLY, true, 0x20},
      {"open always a file, read-only", OPEN_ALWAYS, FILE_ATTRIBUTE_READONLY, true, 0x20},
      {"open a file, hidden", OPEN_EXISTING, FILE_ATTRIBUTE_HIDDEN, true, 0x20},
  };
  int n = 0;
  for (const CreatedAttributesCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = Path("a" + std::to_string(n++));
    if (c.existed) WriteFixture(name, "old");
    HANDLE file = CreateFileA(name.c_str(), kReadWrite, 0, nullptr, c.disposition, c.attributes,
                              nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(file, "new", 3, &done, nullptr));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(GetFileAttributesA(name.c_str()), c.after);
    EXPECT_EQ(ReadFixture(name), "new");
    MakeReadOnly(name, false);
  }
}

struct DeleteCase {
  const char* what;
  const char* name;
  DWORD access;
  DWORD disposition;
  DWORD flags;
  bool opens;
};

TEST_F(CreateFileTest, DeleteOnCloseTakesTheNameAtTheClose) {
  const DWORD deletes = FILE_FLAG_DELETE_ON_CLOSE;
  const DeleteCase cases[] = {
      {"a new file", "n", kReadWrite, CREATE_ALWAYS, deletes, true},
      {"a file opened to read", "f", kRead, OPEN_EXISTING, deletes, true},
      {"a file opened with no access", "f", 0, OPEN_EXISTING, deletes, true},
      {"an empty directory", "d", kRead, OPEN_EXISTING, deletes | kBackup, true},
      {"a read-only file", "ro", kRead, OPEN_EXISTING, deletes, false},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResetFiles();
    std::string name = Path(c.name);
    HANDLE file = CreateFileA(name.c_str(), c.access, 0, nullptr, c.disposition, c.flags, nullptr);
    if (!c.opens) {
      EXPECT_EQ(file, INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
      EXPECT_TRUE(FixtureExists(name));
      continue;
    }
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FixtureExists(name));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_FALSE(FixtureExists(name));
  }
}

// Another handle to the file keeps it until the last one goes.
TEST_F(CreateFileTest, DeleteOnCloseWaitsForTheLastHandle) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
  std::string name = Path("f");
  HANDLE deleting = CreateFileA(name.c_str(), kRead, share, nullptr, OPEN_EXISTING,
                                FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(deleting, INVALID_HANDLE_VALUE);
  HANDLE other = CreateFileA(name.c_str(), kRead, share, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(deleting));
  EXPECT_TRUE(FixtureExists(name));
  char bytes[4] = {};
  DWORD done = 0;
  EXPECT_TRUE(ReadFile(other, bytes, 3, &done, nullptr));
  EXPECT_STREQ(bytes, "abc");
  EXPECT_TRUE(CloseHandle(other));
  EXPECT_FALSE(FixtureExists(name));
}

}  // namespace
