// MessageBoxA, GetOpenFileNameA and GetSaveFileNameA over POSIX calls only.
// zenity is started as a child from an argument vector (no shell ever sees
// a caption, text or name) and answers through a pipe; the terminal is the
// controlling one, /dev/tty. A presentation that cannot be started is not
// an error: the next one is tried.
#include "win32_over_posix/user/dialogs.h"
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/internal/kernel.h"
#include "win32_over_posix/kernel/mbcs.h"

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <limits.h>
#include <locale.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

extern char** environ;

namespace {

// More than any path the caller's buffer can take; the rest is drained.
const size_t kMaxAnswer = 32768;

enum class Reply { Confirmed, Refused, Unavailable };

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = RetryAfterSignal(systemCalls.write, fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Reads to the end of `fd`, keeping at most kMaxAnswer bytes.
void ReadAll(int fd, std::string* text) {
  char chunk[4096];
  for (;;) {
    ssize_t n = RetryAfterSignal(systemCalls.read, fd, chunk, sizeof chunk);
    if (n <= 0) return;
    size_t room = kMaxAnswer - text->size();
    text->append(chunk, static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room);
  }
}

// One line typed at the terminal, without its line end; false at the end
// of input (Ctrl-D) before any byte. Input that ends without a line end
// gets one on the screen, so that what follows starts a line of its own.
bool ReadTerminalLine(int terminal, std::string* line) {
  line->clear();
  bool gotByte = false;
  for (;;) {
    char byte;
    ssize_t n = RetryAfterSignal(systemCalls.read, terminal, &byte, size_t{1});
    if (n <= 0) {
      WriteAll(terminal, "\n");
      return gotByte;
    }
    gotByte = true;
    if (byte == '\n') break;
    if (line->size() < kMaxAnswer) line->push_back(byte);
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

int WaitFor(pid_t child) {
  int status = 0;
  return RetryAfterSignal(waitpid, child, &status, 0) < 0 ? -1 : status;
}

bool Connects(int family, const sockaddr* address, socklen_t length) {
  int probe = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  bool connected = connect(probe, address, length) == 0;
  systemCalls.close(probe);
  return connected;
}

// Whether the X server that DISPLAY ("[host]:number[.screen]") names
// accepts a connection: zenity that cannot reach it exits as if cancelled.
bool DisplayReachable() {
  const char* display = getenv("DISPLAY");
  const char* colon = display ? strrchr(display, ':') : nullptr;
  if (!colon) return false;
  std::string host(display, colon), number(colon + 1, strcspn(colon + 1, "."));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  if (host.empty() || host == "unix") {
    sockaddr_un local = {};
    local.sun_family = AF_UNIX;
    snprintf(local.sun_path, sizeof local.sun_path, "/tmp/.X11-unix/X%s", number.c_str());
    return Connects(AF_UNIX, reinterpret_cast<sockaddr*>(&local), sizeof local);
  }
  addrinfo hints = {};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string port = std::to_string(6000 + atoi(number.c_str()));
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
  bool reached = false;
  for (addrinfo* a = found; a && !reached; a = a->ai_next)
    reached = Connects(a->ai_family, a->ai_addr, a->ai_addrlen);
  freeaddrinfo(found);
  return reached;
}

// The UTF-8 form of the user's locale, its language kept (zenity's
// buttons speak it), or C.UTF-8 where that form is not installed.
std::string DesktopLocale() {
  std::string name;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(variable);
    if (value && *value) {
      name = value;
      break;
    }
  }
  std::string language = name.substr(0, name.find_first_of(".@"));
  if (language.empty() || language == "C" || language == "POSIX") return "C.UTF-8";
  std::string utf8 = language + ".UTF-8";
  locale_t installed = newlocale(LC_ALL_MASK, utf8.c_str(), nullptr);
  if (!installed) return "C.UTF-8";
  freelocale(installed);
  return utf8;
}

// GTK takes its arguments in the locale's character set: zenity gets a
// UTF-8 locale of its own, whatever the process runs in, as the texts
// handed to it are UTF-8.
std::vector<std::string> ZenityEnvironment() {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable; ++variable)
    if (strncmp(*variable, "LC_ALL=", 7) != 0) variables.push_back(*variable);
  variables.push_back("LC_ALL=" + DesktopLocale());
  return variables;
}

// Runs zenity with `arguments` on the display; `output` gets what it
// printed. Unavailable: no display, no zenity, or zenity could not show.
Reply RunZenity(const std::vector<std::string>& arguments, std::string* output) {
  if (!DisplayReachable()) return Reply::Unavailable;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return Reply::Unavailable;
  std::vector<char*> argv{const_cast<char*>("zenity")};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> variables = ZenityEnvironment();
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(&variable[0]);
  environment.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  pid_t child;
  int started = posix_spawnp(&child, "zenity", &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  systemCalls.close(ends[1]);
  if (started == 0) ReadAll(ends[0], output);
  systemCalls.close(ends[0]);
  if (started != 0) return Reply::Unavailable;
  int status = WaitFor(child);
  if (status < 0 || !WIFEXITED(status)) return Reply::Unavailable;
  if (WEXITSTATUS(status) == 0) return Reply::Confirmed;
  return WEXITSTATUS(status) == 1 ? Reply::Refused : Reply::Unavailable;
}

int OpenTerminal() { return systemCalls.open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC, 0); }

// Text as a desktop or terminal shows it: lines end in LF, and the line
// break at the end of a system text adds no empty line.
std::string Shown(const char* text) {
  std::string shown;
  for (const char* p = text; *p; ++p) {
    if (*p == '\r' && p[1] == '\n') continue;
    shown.push_back(*p == '\r' ? '\n' : *p);
  }
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  return shown;
}

// GTK shows UTF-8 only. Under code page 932 texts are Shift_JIS; a byte
// that does not convert is shown as '?'. Single-byte texts are taken as
// UTF-8 already (as file names usually are).
std::string ForDesktop(const std::string& text) {
  if (_getmbcp() != 932) return text;
  iconv_t convert = iconv_open("UTF-8", "CP932");
  if (convert == reinterpret_cast<iconv_t>(-1)) return text;
  std::string shown;
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  while (inLeft > 0) {
    char chunk[256];
    char* out = chunk;
    size_t outLeft = sizeof chunk;
    size_t done = iconv(convert, &in, &inLeft, &out, &outLeft);
    shown.append(chunk, static_cast<size_t>(out - chunk));
    if (done == static_cast<size_t>(-1) && errno != E2BIG) {
      shown.push_back('?');
      ++in;
      --inLeft;
    }
  }
  iconv_close(convert);
  return shown;
}

struct IconName {
  UINT icon;
  const char* name;
};

const IconName kIconNames[] = {
    {MB_ICONERROR, "dialog-error"},
    {MB_ICONQUESTION, "dialog-question"},
    {MB_ICONWARNING, "dialog-warning"},
    {MB_ICONINFORMATION, "dialog-information"},
};

// An empty name shows no icon at all.
const char* NameOfIcon(UINT icon) {
  for (const IconName& entry : kIconNames)
    if (entry.icon == icon) return entry.name;
  return "";
}

// A modal notice with one OK button, wherever the user is.
void ShowNotice(const std::string& caption, const std::string& text, UINT icon) {
  std::string ignored;
  Reply reply = RunZenity({"--info", "--title=" + ForDesktop(caption),
                           "--text=" + ForDesktop(text), "--no-markup",
                           std::string("--icon-name=") + NameOfIcon(icon)},
                          &ignored);
  if (reply != Reply::Unavailable) return;
  int terminal = OpenTerminal();
  if (terminal < 0) {
    WriteAll(STDERR_FILENO, caption + ": " + text + "\n");
    return;
  }
  WriteAll(terminal, caption + "\n" + text + "\nPress Enter for OK. ");
  std::string line;
  ReadTerminalLine(terminal, &line);
  systemCalls.close(terminal);
}

// Where the user answered a dialog.
enum class Place { Desktop, Terminal };

// Why an answer was not taken, where the user answered: a box on the
// desktop; on the terminal a line before the question comes again, which
// waits for the next answer itself (a wait for Enter would take it).
void Refuse(Place place, const std::string& title, const std::string& why) {
  if (place == Place::Desktop) {
    ShowNotice(title, why, MB_ICONWARNING);
    return;
  }
  int terminal = OpenTerminal();
  if (terminal < 0) return;
  WriteAll(terminal, why + "\n");
  systemCalls.close(terminal);
}

// What the dialog is asked with, taken from the caller's structure.
struct Question {
  std::string title;
  bool save;
  std::vector<std::string> filters;  // description, patterns; the selected pair first
  std::string suggestion;
};

// The description/pattern pairs, the selected pair (from 1) moved first.
std::vector<std::string> FilterPairs(const char* filter, DWORD selected) {
  std::vector<std::string> pairs;
  for (const char* p = filter; p && *p;) {
    const char* pattern = p + strlen(p) + 1;
    if (!*pattern) break;
    pairs.push_back(p);
    pairs.push_back(pattern);
    p = pattern + strlen(pattern) + 1;
  }
  if (selected >= 1 && 2 * selected <= pairs.size()) {
    auto pair = pairs.begin() + 2 * (selected - 1);
    std::rotate(pairs.begin(), pair, pair + 2);
  }
  return pairs;
}

std::string Replaced(std::string text, char from, char to) {
  for (char& c : text)
    if (c == from) c = to;
  return text;
}

// zenity's form: "NAME | PATTERN PATTERN"; '|' would end the name early.
std::vector<std::string> ZenityArguments(const Question& question) {
  std::vector<std::string> arguments{"--file-selection",
                                     "--title=" + ForDesktop(question.title)};
  if (question.save) arguments.push_back("--save");
  // As on Windows the dialog starts in the working directory: a folder
  // given with its trailing '/' opens there with no name.
  std::string start;
  bool named = !question.suggestion.empty();
  if (named ? ToFullPosixPath(question.suggestion.c_str(), &start) : WorkingDirectory(&start))
    arguments.push_back("--filename=" + start + (named || start == "/" ? "" : "/"));
  for (size_t i = 0; i + 1 < question.filters.size(); i += 2)
    arguments.push_back("--file-filter=" + ForDesktop(Replaced(question.filters[i], '|', '/')) +
                        " | " + Replaced(question.filters[i + 1], ';', ' '));
  return arguments;
}

bool AskOnTerminal(int terminal, const Question& question, std::string* answer) {
  std::string prompt = question.title + "\n";
  for (size_t i = 0; i + 1 < question.filters.size(); i += 2)
    prompt += "Files of type: " + question.filters[i] + "  " + question.filters[i + 1] + "\n";
  if (!question.suggestion.empty()) prompt += "Suggested name: " + question.suggestion + "\n";
  WriteAll(terminal, prompt + "File name (empty cancels): ");
  return ReadTerminalLine(terminal, answer) && !answer->empty();
}

// The user's answer, and where it was given; false when the user
// cancelled or no one can be asked.
bool Ask(const Question& question, std::string* answer, Place* place) {
  answer->clear();
  *place = Place::Desktop;
  Reply reply = RunZenity(ZenityArguments(question), answer);
  if (reply != Reply::Unavailable) {
    if (!answer->empty() && answer->back() == '\n') answer->pop_back();
    return reply == Reply::Confirmed && !answer->empty();
  }
  answer->clear();
  *place = Place::Terminal;
  int terminal = OpenTerminal();
  if (terminal < 0) return false;
  bool answered = AskOnTerminal(terminal, question, answer);
  systemCalls.close(terminal);
  return answered;
}

size_t NameOffset(const std::string& path) { return path.rfind('/') + 1; }

// Where the extension starts (after its '.'), or the length for none.
size_t ExtensionOffset(const std::string& path) {
  size_t dot = path.rfind('.');
  return dot != std::string::npos && dot >= NameOffset(path) ? dot + 1 : path.size();
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Why the file cannot be taken, or null when it can.
const char* Refusal(const std::string& path, DWORD flags, bool save) {
  if (IsDirectory(path)) return "Folder, not a file";
  std::string folder = path.substr(0, NameOffset(path));
  if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsDirectory(folder))
    return "Path does not exist";
  if ((flags & OFN_FILEMUSTEXIST) && !save && !Exists(path)) return "File does not exist";
  return nullptr;
}

void Deliver(LPOPENFILENAMEA dialog, const std::string& path) {
  memcpy(dialog->lpstrFile, path.c_str(), path.size() + 1);
  size_t name = NameOffset(path);
  dialog->nFileOffset = static_cast<WORD>(name);
  dialog->nFileExtension = static_cast<WORD>(ExtensionOffset(path));
  if (dialog->lpstrFileTitle && path.size() - name < dialog->nMaxFileTitle)
    memcpy(dialog->lpstrFileTitle, path.c_str() + name, path.size() - name + 1);
  // The working directory follows the choice, as on Windows.
  if (!(dialog->Flags & OFN_NOCHANGEDIR)) {
    std::string folder = path.substr(0, name > 1 ? name - 1 : name);
    if (systemCalls.chdir(folder.c_str()) != 0) return;
  }
}

bool Usable(const OPENFILENAMEA* dialog) {
  return dialog && dialog->lpstrFile && dialog->nMaxFile > 0 &&
         (dialog->lStructSize == OPENFILENAME_SIZE_VERSION_400A ||
          dialog->lStructSize == sizeof(OPENFILENAMEA));
}

Question QuestionOf(const OPENFILENAMEA& dialog, bool save) {
  Question question;
  question.title = dialog.lpstrTitle ? dialog.lpstrTitle : save ? "Save As" : "Open";
  question.save = save;
  question.filters = FilterPairs(dialog.lpstrFilter, dialog.nFilterIndex);
  size_t start = strnlen(dialog.lpstrFile, dialog.nMaxFile);
  if (start < dialog.nMaxFile) question.suggestion.assign(dialog.lpstrFile, start);
  return question;
}

BOOL RunFileDialog(LPOPENFILENAMEA dialog, bool save) {
  if (!Usable(dialog)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Question question = QuestionOf(*dialog, save);
  const char* extension = dialog->lpstrDefExt;
  for (;;) {
    std::string answer, path;
    Place place;
    if (!Ask(question, &answer, &place)) return FALSE;
    const char* refusal = "Path does not exist";
    if (ToFullPosixPath(answer.c_str(), &path)) {
      if (extension && *extension && ExtensionOffset(path) == path.size())
        path += std::string(".") + extension;
      refusal = Refusal(path, dialog->Flags, save);
    }
    if (!refusal) {
      if (path.size() >= dialog->nMaxFile) return FALSE;
      Deliver(dialog, path);
      return TRUE;
    }
    Refuse(place, question.title, (path.empty() ? answer : path) + "\n" + refusal + ".");
    question.suggestion = answer;
  }
}

}  // namespace

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  if ((type & MB_TYPEMASK) != MB_OK) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  ShowNotice(caption ? caption : "Error", Shown(text ? text : ""), type & MB_ICONMASK);
  return IDOK;
}

BOOL GetOpenFileNameA(LPOPENFILENAMEA dialog) { return RunFileDialog(dialog, false); }

BOOL GetSaveFileNameA(LPOPENFILENAMEA dialog) { return RunFileDialog(dialog, true); }
