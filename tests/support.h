// Fixtures for the tests, written against the raw platform calls so that
// the code under test does not check itself.
#pragma once

#include "platform/platform.h"

#include <string>

// A new empty directory for one test, below "scratch" in the working
// directory, as an absolute path without a trailing separator.
std::string MakeScratchDirectory();

// `directory` + "\" + `name`.
std::string Join(const std::string& directory, const std::string& name);

void WriteFixture(const std::string& path, const std::string& bytes);
// The file's bytes; "<missing>" when it cannot be opened.
std::string ReadFixture(const std::string& path);
bool FixtureExists(const std::string& path);
void MakeReadOnly(const std::string& path, bool readOnly);

// Another process that holds `path` open without sharing until released.
struct FileHolder {
  PROCESS_INFORMATION process;
};
bool HoldOpenElsewhere(const std::string& path, FileHolder* holder);
void Release(FileHolder* holder);

// The test executable serves as that other process; true when this process
// was started as one (and has done its work).
bool RunAsHelperProcess(int argc, char** argv);

// The program's own directory, with a trailing separator.
std::string ProgramDirectory();

// Switches the runtime's multibyte code page for one scope.
struct CodePage {
  explicit CodePage(int page);
  ~CodePage();
  int previous;
};

// A symbolic link at `link` to the directory `target`; false where none can
// be made (missing privileges, or an emulator that answers success and
// makes nothing).
bool MakeDirectoryLink(const std::string& link, const std::string& target);
