/*
 * Builds, reads and locks files for the tests with direct Win32 calls, and starts further copies
 * of the test executable that hold files or a window while a test runs. The parent half builds a
 * command line and StartHelper launches it; in the child, RunAsHelperProcess takes the same text
 * apart and runs the matching hold. The two meet through a ready file, which the child creates
 * once its hold stands and for which the parent polls. Flags, separators and word order are
 * therefore a contract between both halves: change them together. A started holder goes to
 * Release, which ends the process and closes its handles.
 */
#include "tests/support.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

// Each flag is the first word of a helper's tail. RunAsHelperProcess matches it with a blank after
// it, so a flag cannot match as the beginning of a longer one.
const char kHoldFlag[] = "--hold-open";
const char kResizeFlag[] = "--hold-until-resized";
const char kFreeFlag[] = "--hold-until-free";
// A blank could not part the two paths, since either may hold blanks itself.
const char kPathSeparator = '|';  // in no Windows name
const char kHoldEachFlag[] = "--hold-each";
const char kInstanceFlag[] = "--single-instance";
const char kInstanceClass[] = "PatchrunTestInstance";

// On success the call gives the length without the terminator; for a buffer too small it gives the
// size needed. A length below the buffer's size therefore proves that the path is whole.
std::string WorkingDirectory() {
  char here[MAX_PATH];
  DWORD length = GetCurrentDirectoryA(sizeof here, here);
  EXPECT_GT(length, 0u);
  EXPECT_LT(length, sizeof here);
  return std::string(here, length);
}

// A path that does not fit is cut and the buffer's size returned, so only a smaller length is a
// whole path.
std::string OwnPath() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  EXPECT_GT(length, 0u);
  EXPECT_LT(length, sizeof path);
  return std::string(path, length);
}

// Share mode 0 works both ways: the open fails while another handle reads or writes the file, and
// others fail while this one lasts. The holds rest on the second effect, the probe in
// HoldUntilFree on the first.
HANDLE OpenWithoutSharing(const std::string& path, DWORD access, DWORD disposition) {
  return CreateFileA(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts this executable with `arguments` and waits until `ready` exists.
bool StartHelper(const std::string& arguments, const std::string& ready,
                 PROCESS_INFORMATION* process) {
  // The quotes keep a program path with blanks one word. The arguments stay unquoted and are
  // joined again in RunAsHelperProcess.
  std::string line = "\"" + OwnPath() + "\" " + arguments;
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      process))
    return false;
  // Polls for about 30 s. The 10 ms wait on the process is also the pause between polls, and it
  // notices a child that ended because its open failed. `ready` must not exist beforehand, or the
  // first poll succeeds before the child has done anything.
  for (int waited = 0; waited < 30000; waited += 10) {
    if (FixtureExists(ready)) return true;
    if (WaitForSingleObject(process->hProcess, 10) == WAIT_OBJECT_0) return false;
  }
  return false;
}

// Termination only begins with the call; the wait makes sure that the process is gone and its
// files are free when this returns. A helper that has already ended is fine too: its handle stays
// valid until closed here, so call this once per holder.
void EndHelper(PROCESS_INFORMATION* process) {
  TerminateProcess(process->hProcess, 0);
  WaitForSingleObject(process->hProcess, INFINITE);
  CloseHandle(process->hProcess);
  if (process->hThread) CloseHandle(process->hThread);
}

// The size of `path` as its folder lists it, without opening it; 0 when it
// is not found.
DWORD ListedSize(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  return found.nFileSizeLow;
}

// Holds `path` open without sharing, says so, and lets go once `watched`
// has another size.
void HoldUntilResized(const std::string& path, const std::string& watched) {
  HANDLE file = OpenWithoutSharing(path, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return;
  // Read before the ready file appears: the parent may resize `watched` as soon as it sees that
  // file, and a size taken later would already be the new one.
  DWORD size = ListedSize(watched);
  HANDLE ready = OpenWithoutSharing(path + ".held", GENERIC_WRITE, CREATE_ALWAYS);
  CloseHandle(ready);
  while (ListedSize(watched) == size) Sleep(1);
  CloseHandle(file);
}

// Keeps `path` until one open of `wanted` without sharing succeeds, tried about every millisecond.
// The open also fails while `wanted` does not exist, so a missing file prolongs the hold.
void HoldUntilFree(const std::string& path, const std::string& wanted) {
  HANDLE file = OpenWithoutSharing(path, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return;
  // Created only after `path` is held, so a parent that sees this file can count on the lock.
  HANDLE ready = OpenWithoutSharing(path + ".held", GENERIC_WRITE, CREATE_ALWAYS);
  CloseHandle(ready);
  HANDLE other;
  while ((other = OpenWithoutSharing(wanted, GENERIC_READ, OPEN_EXISTING)) == INVALID_HANDLE_VALUE)
    Sleep(1);
  // Let go before `path`, so that whoever gets `path` next does not find `wanted` still held by
  // this probe.
  CloseHandle(other);
  CloseHandle(file);
}

LRESULT CALLBACK InstanceWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// Claims the name, shows a window (marked when asked) and then minimizes
// or hides it (`command`), writes the window's handle to `ready` and
// serves its messages until ended.
void HoldInstance(bool mark, int command, const std::string& name, const std::string& ready) {
  // The handle is not kept or closed: the name stays claimed until the process ends.
  CreateMutexA(nullptr, TRUE, name.c_str());
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = InstanceWindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kInstanceClass;
  RegisterClassA(&windowClass);
  DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  HWND window = CreateWindowExA(0, kInstanceClass, name.c_str(), style, 10, 10, 200, 100, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
  // Returning ends the helper without a ready file, which StartHelper reports as false.
  if (!window) return;
  if (mark) SetPropA(window, name.c_str(), window);
  ShowWindow(window, SW_SHOWNORMAL);
  ShowWindow(window, command);
  // Written under another name and then moved: StartInstanceHolder reads the number as soon as
  // `ready` exists, so that name must not appear before the content is complete.
  WriteFixture(ready + ".tmp", std::to_string(reinterpret_cast<uintptr_t>(window)));
  MoveFileExA((ready + ".tmp").c_str(), ready.c_str(), 0);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
}

// Opens every file the list names as it says, tells so with `list`.held
// and holds them until ended; gives up at the first open that fails.
void HoldEach(const std::string& list) {
  std::string text = ReadFixture(list);
  // Only text ended by a newline counts as a line; HoldEachOpenElsewhere ends every entry with
  // one.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string line = text.substr(start, end - start);
    // For "2147483648 1 C:\a b.txt" the blanks are at 10 and 12: the access is the first 10
    // characters, the share mode the one at 11, and the path all from 13 on, its own blank
    // included.
    size_t blank = line.find(' '), second = line.find(' ', blank + 1);
    DWORD access = static_cast<DWORD>(std::stoul(line.substr(0, blank)));
    DWORD share = static_cast<DWORD>(std::stoul(line.substr(blank + 1, second - blank - 1)));
    // The handles are not stored, as nothing closes them one by one: they last until the process
    // ends.
    HANDLE file = CreateFileA(line.substr(second + 1).c_str(), access, share, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Ending here frees the files opened so far and leaves no ready file, so the parent gets false
    // and not a partial hold.
    if (file == INVALID_HANDLE_VALUE) return;
  }
  CloseHandle(OpenWithoutSharing(list + ".held", GENERIC_WRITE, CREATE_ALWAYS));
  for (;;) Sleep(1000);
}

}  // namespace

std::string Join(const std::string& directory, const std::string& name) {
  return directory + "\\" + name;
}

const size_t kScratchNameBytes = 16;

std::string MakeScratchDirectory() {
  static int made = 0;
  std::string root = Join(WorkingDirectory(), "scratch");
  // The result is not looked at, as the folder is often there already; a real failure shows at the
  // creation below.
  CreateDirectoryA(root.c_str(), nullptr);
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  // Process ids come round again (under Wine from run to run): a folder left
  // by an earlier run is passed over, never reused.
  // The test's name is cut short: the tests' paths must fit 259 bytes in a
  // tree that lies deep itself.
  for (;;) {
    std::string testName = test ? test->name() : "fixture";
    // Process 1234 making its first folder in the test WritesNothingWhenItRunsNothing gets
    // "1234-1-WritesNothingWhe". The counter is never reset, so two calls in one process cannot
    // get the same name.
    std::string name = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made) +
                       "-" + testName.substr(0, kScratchNameBytes);
    // Names of parameterized tests hold a slash, which would otherwise name a folder inside a
    // missing one.
    for (char& c : name)
      if (c == '/' || c == '\\') c = '_';
    std::string directory = Join(root, name);
    if (CreateDirectoryA(directory.c_str(), nullptr)) return directory;
    // If something has the name, the loop tries the next number. If nothing has it, the creation
    // itself failed, and trying on might never end.
    if (!FixtureExists(directory)) {
      ADD_FAILURE() << "cannot create " << directory;
      return directory;
    }
  }
}

void WriteFixture(const std::string& path, const std::string& bytes) {
  HANDLE file = OpenWithoutSharing(path, GENERIC_WRITE, CREATE_ALWAYS);
  // A failed ASSERT leaves only this function: the caller runs on, with the failure recorded.
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD done = 0;
  EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr));
  EXPECT_EQ(done, bytes.size());
  CloseHandle(file);
}

// Moves the file's position to `at`, 4 GiB and beyond too.
bool SeekFixture(HANDLE file, ULONGLONG at) {
  // With the high half given, both halves are taken as one 64-bit distance, so a low half with its
  // top bit set does not count as negative: 0x180000005 goes over as 1 and 0x80000005.
  LONG high = static_cast<LONG>(at >> 32);
  DWORD low = SetFilePointer(file, static_cast<LONG>(at), &high, FILE_BEGIN);
  return low == static_cast<DWORD>(at) && static_cast<ULONGLONG>(high) == at >> 32;
}

void WriteSparseFixture(const std::string& path, const std::string& head, ULONGLONG gap,
                        const std::string& tail) {
  HANDLE file = OpenWithoutSharing(path, GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD done = 0;
  EXPECT_TRUE(WriteFile(file, head.data(), static_cast<DWORD>(head.size()), &done, nullptr));
  // A write past the end extends the file. With a head of 3 bytes and a gap of 10 the tail begins
  // at 13.
  EXPECT_TRUE(SeekFixture(file, head.size() + gap));
  EXPECT_TRUE(WriteFile(file, tail.data(), static_cast<DWORD>(tail.size()), &done, nullptr));
  EXPECT_EQ(done, tail.size());
  CloseHandle(file);
}

std::string ReadFixtureAt(const std::string& path, ULONGLONG at, DWORD count) {
  HANDLE file = OpenWithoutSharing(path, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes(count, '\0');
  DWORD done = 0;
  // A read at or past the end succeeds with 0 bytes, so it gives an empty string, as a failed seek
  // does. From a file of 10 bytes, 5 asked at 8 give 2.
  if (!SeekFixture(file, at) || !ReadFile(file, &bytes[0], count, &done, nullptr)) done = 0;
  CloseHandle(file);
  bytes.resize(done);
  return bytes;
}

ULONGLONG FixtureSize(const std::string& path) {
  HANDLE file = OpenWithoutSharing(path, GENERIC_READ, OPEN_EXISTING);
  // An empty file, a missing one and one held elsewhere without sharing all give 0.
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  CloseHandle(file);
  return static_cast<ULONGLONG>(high) << 32 | low;
}

std::string ReadFixture(const std::string& path) {
  HANDLE file = OpenWithoutSharing(path, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char chunk[65536];
  DWORD done = 0;
  while (ReadFile(file, chunk, sizeof chunk, &done, nullptr) && done > 0) bytes.append(chunk, done);
  CloseHandle(file);
  return bytes;
}

// Attributes can be read while another process holds the file without sharing, so the polling
// never disturbs a helper. A folder counts as existing too, which MakeScratchDirectory needs.
bool FixtureExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void MakeReadOnly(const std::string& path, bool readOnly) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << path;
  // Changes the one bit and writes the others back as they were read.
  attributes = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes)) << path;
}

// A time of 0 means no limit: the helper sleeps in a loop until Release ends it.
bool HoldOpenElsewhere(const std::string& path, FileHolder* holder) {
  return HoldOpenElsewhereFor(path, 0, holder);
}

bool HoldOpenElsewhereFor(const std::string& path, DWORD milliseconds, FileHolder* holder) {
  // The path goes last, so that the helper can take all that follows the number as the path,
  // blanks included.
  std::string arguments = std::string(kHoldFlag) + " " + std::to_string(milliseconds) + " " + path;
  return StartHelper(arguments, path + ".held", &holder->process);
}

bool HoldOpenUntilResized(const std::string& path, const std::string& watched, FileHolder* holder) {
  std::string arguments = std::string(kResizeFlag) + " " + path + kPathSeparator + watched;
  return StartHelper(arguments, path + ".held", &holder->process);
}

bool HoldOpenUntilFree(const std::string& path, const std::string& wanted, FileHolder* holder) {
  std::string arguments = std::string(kFreeFlag) + " " + path + kPathSeparator + wanted;
  return StartHelper(arguments, path + ".held", &holder->process);
}

void Release(FileHolder* holder) { EndHelper(&holder->process); }

void ExpectReturnsWithin(int seconds, const std::function<void()>& work) {
  std::packaged_task<void()> task(work);
  std::future<void> returned = task.get_future();
  std::thread runner(std::move(task));
  if (returned.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    ADD_FAILURE() << "still running after " << seconds << " s";
    // _Exit flushes nothing itself, so the message would be lost. It also runs no destructors:
    // destroying the thread object while it is joinable would call std::terminate.
    fflush(stdout);
    _Exit(1);
  }
  runner.join();
}

// The list holds a line "ACCESS SHARE PATH" for each open, in decimal.
bool HoldEachOpenElsewhere(const std::vector<HeldOpen>& opens, const std::string& listPath,
                           FileHolder* holder) {
  std::string list;
  for (const HeldOpen& open : opens)
    list += std::to_string(open.access) + " " + std::to_string(open.share) + " " + open.path + "\n";
  WriteFixture(listPath, list);
  return StartHelper(std::string(kHoldEachFlag) + " " + listPath, listPath + ".held",
                     &holder->process);
}

bool StartInstanceHolder(const std::string& name, bool mark, int command,
                         const std::string& readyPath, InstanceHolder* holder) {
  // Stays null when the helper does not get ready.
  holder->window = nullptr;
  // `name` must hold no blank, as the helper ends it at the next one; `readyPath` comes last and
  // may.
  std::string arguments = std::string(kInstanceFlag) + (mark ? " mark " : " plain ") +
                          std::to_string(command) + " " + name + " " + readyPath;
  if (!StartHelper(arguments, readyPath, &holder->process)) return false;
  // A window handle means the same window to other processes, so it can cross over as a decimal
  // number.
  uintptr_t window = static_cast<uintptr_t>(std::stoull(ReadFixture(readyPath)));
  holder->window = reinterpret_cast<HWND>(window);
  return true;
}

void Release(InstanceHolder* holder) { EndHelper(&holder->process); }

// Joins the words again and looks for each flag at the start of the tail; false means an ordinary
// run. True says only that this was a helper, even when its open failed: the parent learns of that
// from the missing ready file.
bool RunAsHelperProcess(int argc, char** argv) {
  // Windows splits the tail into words; the POSIX layer hands it over whole.
  std::string tail;
  for (int i = 1; i < argc; ++i) tail += (i > 1 ? " " : "") + std::string(argv[i]);
  std::string instance = std::string(kInstanceFlag) + " ";
  if (tail.compare(0, instance.size(), instance) == 0) {
    // mark|plain, the show command, the name, then the path of the ready file.
    std::string rest = tail.substr(instance.size());
    // In "mark 6 Name C:\a b\r.txt" the blanks found are at 4, 6 and 11, so the name is the 4
    // characters from 7 and the path all from 12 on. atoi stops at the blank after the command.
    size_t markEnd = rest.find(' ');
    size_t commandEnd = rest.find(' ', markEnd + 1);
    size_t nameEnd = rest.find(' ', commandEnd + 1);
    HoldInstance(rest.compare(0, markEnd, "mark") == 0, atoi(rest.c_str() + markEnd + 1),
                 rest.substr(commandEnd + 1, nameEnd - commandEnd - 1), rest.substr(nameEnd + 1));
    return true;
  }
  for (const char* flag : {kResizeFlag, kFreeFlag}) {
    std::string start = std::string(flag) + " ";
    if (tail.compare(0, start.size(), start) != 0) continue;
    std::string paths = tail.substr(start.size());
    size_t separator = paths.find(kPathSeparator);
    // Compares pointers, not text, which works because the loop runs over these very arrays.
    auto hold = flag == kResizeFlag ? HoldUntilResized : HoldUntilFree;
    hold(paths.substr(0, separator), paths.substr(separator + 1));
    return true;
  }
  std::string each = std::string(kHoldEachFlag) + " ";
  if (tail.compare(0, each.size(), each) == 0) {
    HoldEach(tail.substr(each.size()));
    return true;
  }
  std::string flag = std::string(kHoldFlag) + " ";
  if (tail.compare(0, flag.size(), flag) != 0) return false;
  // The milliseconds (0: for good), then the path.
  size_t blank = tail.find(' ', flag.size());
  // In "--hold-open 500 C:\x" the flag with its blank takes 12 characters and the next blank is at
  // 15, which leaves "500".
  DWORD milliseconds = static_cast<DWORD>(std::stoul(tail.substr(flag.size(), blank - flag.size())));
  std::string path = tail.substr(blank + 1);
  HANDLE file = OpenWithoutSharing(path, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) return true;
  HANDLE ready = OpenWithoutSharing(path + ".held", GENERIC_WRITE, CREATE_ALWAYS);
  CloseHandle(ready);
  while (milliseconds == 0) Sleep(1000);
  Sleep(milliseconds);
  CloseHandle(file);
  return true;
}

void ExpectProfileEdits(const ProfileEdit* edits, size_t count) {
  std::string file = Join(MakeScratchDirectory(), "edit.ini");
  for (const ProfileEdit* edit = edits; edit < edits + count; ++edit) {
    // Writes the whole file anew, so no edit builds on the result of the one before.
    WriteFixture(file, edit->before);
    EXPECT_TRUE(WritePrivateProfileStringA(edit->section, edit->key, edit->value, file.c_str()))
        << edit->name;
    EXPECT_EQ(ReadFixture(file), edit->after) << edit->name;
  }
}

std::string ProgramDirectory() {
  std::string path = OwnPath();
  size_t separator = path.find_last_of("\\/");
  // Without a separator the sum wraps round to 0 and the result is empty.
  return path.substr(0, separator + 1);
}

std::string CopyPatchRunInto(const std::string& dir) {
  std::string own = OwnPath();
  size_t dot = own.rfind('.');
  // A dot before the last separator belongs to a folder: "C:\a.b\tests" has no extension.
  bool hasExtension = dot != std::string::npos && dot > own.find_last_of("\\/");
  std::string name = "patchrun" + (hasExtension ? own.substr(dot) : "");
  std::string copy = Join(dir, name);
  // TRUE refuses to replace an existing file, so a second copy into the same folder gives an empty
  // string.
  return CopyFileA((ProgramDirectory() + name).c_str(), copy.c_str(), TRUE) ? copy : "";
}

// `previous` is read in the initialiser, before the body switches, so the destructor can put it
// back and scopes can nest.
CodePage::CodePage(int page) : previous(_getmbcp()) { EXPECT_EQ(_setmbcp(page), 0); }

CodePage::~CodePage() { _setmbcp(previous); }

namespace {

bool MakeLink(const std::string& link, const std::string& target, DWORD flags) {
  if (!CreateSymbolicLinkA(link.c_str(), target.c_str(), flags)) return false;
  // Success of the call is not enough: the attributes asked for are those of the link itself, and
  // only a reparse point proves that a link was made.
  DWORD attributes = GetFileAttributesA(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

bool MakeDirectoryLink(const std::string& link, const std::string& target) {
  return MakeLink(link, target, SYMBOLIC_LINK_FLAG_DIRECTORY);
}

bool MakeFileLink(const std::string& link, const std::string& target) {
  return MakeLink(link, target, 0);
}
