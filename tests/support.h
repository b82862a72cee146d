// Fixtures for the tests, written against the raw platform calls so that
// the code under test does not check itself.
#pragma once

#include "patchlib/platform/platform.h"

#include <functional>
#include <string>
#include <vector>

// A new empty directory for one test, below "scratch" in the working
// directory, as an absolute path without a trailing separator.
std::string MakeScratchDirectory();

// `directory` + "\" + `name`.
std::string Join(const std::string& directory, const std::string& name);

void WriteFixture(const std::string& path, const std::string& bytes);
// The file's bytes; "<missing>" when it cannot be opened.
std::string ReadFixture(const std::string& path);
bool FixtureExists(const std::string& path);
// A file of `head`, `gap` bytes that were never written (NUL bytes, where
// the file system keeps no room for them), then `tail`: large files that
// cost no disk.
void WriteSparseFixture(const std::string& path, const std::string& head, ULONGLONG gap,
                        const std::string& tail);
// Up to `count` bytes of the file from `at` on, 4 GiB and beyond too.
std::string ReadFixtureAt(const std::string& path, ULONGLONG at, DWORD count);
// The file's size, all of it; 0 when it cannot be opened.
ULONGLONG FixtureSize(const std::string& path);
void MakeReadOnly(const std::string& path, bool readOnly);

// Another process that holds `path` open without sharing until released.
struct FileHolder {
  PROCESS_INFORMATION process;
};
bool HoldOpenElsewhere(const std::string& path, FileHolder* holder);
// The same, letting go `milliseconds` after its open; Release ends it at
// once if it still holds.
bool HoldOpenElsewhereFor(const std::string& path, DWORD milliseconds, FileHolder* holder);
// The same, letting go once `watched`, which it never opens, is no longer
// of the size it had when the hold began.
bool HoldOpenUntilResized(const std::string& path, const std::string& watched, FileHolder* holder);
// The same, letting go once it could open `wanted` without sharing too, as
// a run holding `path` that waits for `wanted` does.
bool HoldOpenUntilFree(const std::string& path, const std::string& wanted, FileHolder* holder);
void Release(FileHolder* holder);

// Runs `work` on a thread of its own and waits for it `seconds` at most.
// Work that has not returned by then fails the test and ends the process
// there, not at CTest's time limit: the thread cannot be stopped.
void ExpectReturnsWithin(int seconds, const std::function<void()>& work);

// One open of a file, with its access and share mode.
struct HeldOpen {
  std::string path;
  DWORD access;
  DWORD share;
};
// Another process that holds each of `opens` open until released: false
// when it could not open every one. The list goes to the file `listPath`.
bool HoldEachOpenElsewhere(const std::vector<HeldOpen>& opens, const std::string& listPath,
                           FileHolder* holder);

// Another process that claims the single-instance name `name` (a named
// mutex) and shows a window of its own titled `name`, then minimized or
// hidden by the show command `command`, marked with a property `name`
// when `mark`; it runs its message loop until ended.
struct InstanceHolder {
  PROCESS_INFORMATION process;
  HWND window;
};
bool StartInstanceHolder(const std::string& name, bool mark, int command,
                         const std::string& readyPath, InstanceHolder* holder);
void Release(InstanceHolder* holder);

// The test executable serves as each other process; true when this process
// was started as one (and has done its work).
bool RunAsHelperProcess(int argc, char** argv);

// One profile edit: the file's bytes before, the WritePrivateProfileStringA
// arguments, the bytes after.
struct ProfileEdit {
  const char* name;
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};
// Makes each edit on a fixture file and checks its success and bytes.
void ExpectProfileEdits(const ProfileEdit* edits, size_t count);

// The program's own directory, with a trailing separator.
std::string ProgramDirectory();
// The patchrun program copied into `dir`: its path, or empty when it could
// not be copied.
std::string CopyPatchRunInto(const std::string& dir);

// Switches the runtime's multibyte code page for one scope.
struct CodePage {
  explicit CodePage(int page);
  ~CodePage();
  int previous;
};

// The bytes this process may still write on the file system of `dir`
// (tests/posix and tests/win32 give it); 0 when that cannot be had.
ULONGLONG FreeDiskBytes(const std::string& dir);

// Whether a name loses its trailing dots and blanks before it reaches a
// file, as on Windows (the last component all of them, the others one
// dot); on POSIX a name is the file it spells. tests/posix and tests/win32
// give it.
bool NamesLoseTrailingDots();

// A symbolic link at `link` to the directory `target`; false where none can
// be made (missing privileges, or an emulator that answers success and
// makes nothing).
bool MakeDirectoryLink(const std::string& link, const std::string& target);

// Where the program reads and writes by its host's convention (tests/posix
// and tests/win32 give these). Whether a relative Listing path is taken
// from the program's folder (Windows) rather than the current one (POSIX).
bool TakesRelativePathsFromProgram();
// Where a run of the program in `programFolder` after UseOwnTraceFile puts
// its TraceFile: "D.TXT" in `programFolder` on Windows, on POSIX
// `programFolder`\state\patchrun\D.TXT.
std::string TraceFileOf(const std::string& programFolder);
// Makes the runs that follow, of this process and of the programs it
// starts, put their TraceFile where this test alone reads it (on POSIX
// XDG_STATE_HOME becomes `programFolder`\state), and gives its path.
std::string UseOwnTraceFile(const std::string& programFolder);
// The same to the file `target`.
bool MakeFileLink(const std::string& link, const std::string& target);
