// A user of the desktop dialogs: finds the zenity window of this process's
// own child by its title with xdotool, reads what it was asked to show from
// the child's arguments, and types and presses keys on the display.
#include "tests/screen_user.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace {

// The tools read and print UTF-8 whatever locale the test runs in (a
// title pattern is matched byte for byte).
std::vector<char*> ToolEnvironment() {
  static std::vector<std::string> variables;
  static std::vector<char*> environment;
  if (!environment.empty()) return environment;
  for (char** variable = environ; *variable; ++variable)
    if (strncmp(*variable, "LC_", 3) != 0 && strncmp(*variable, "LANG=", 5) != 0)
      variables.push_back(*variable);
  variables.push_back("LC_ALL=C.UTF-8");
  for (std::string& variable : variables) environment.push_back(&variable[0]);
  environment.push_back(nullptr);
  return environment;
}

// Runs a tool from an argument vector; its exit code, output in `output`.
int RunTool(std::vector<std::string> arguments, std::string* output) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  // X errors about windows that closed meanwhile are expected.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child;
  std::vector<char*> environment = ToolEnvironment();
  int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  char chunk[512];
  ssize_t n;
  while (started == 0 && ((n = read(ends[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)))
    if (n > 0) output->append(chunk, static_cast<size_t>(n));
  close(ends[0]);
  int status = 0;
  if (started != 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadProcFile(pid_t pid, const char* name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

pid_t ParentOf(pid_t pid) {
  std::string stat = ReadProcFile(pid, "stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  int parent = -1;
  if (sscanf(stat.c_str() + close + 1, " %*c %d", &parent) != 1) return -1;
  return parent;
}

// Whether the process ends (a zombie, or reaped) within `tries` looks, so
// that the next search never finds its closing window.
// Neither gone nor a zombie.
bool IsRunning(pid_t pid) {
  std::string stat = ReadProcFile(pid, "stat");
  size_t close = stat.rfind(')');
  return close != std::string::npos && stat.compare(close, 3, ") Z") != 0;
}

bool AwaitEnd(pid_t pid, int tries) {
  for (int look = 0; look < tries; ++look) {
    if (!IsRunning(pid)) return true;
    usleep(50000);
  }
  return false;
}

// The window with exactly this title whose process is our own child.
bool FindOwnWindow(const std::string& title, std::string* window, pid_t* owner) {
  for (int tries = 0; tries < 300; ++tries) {
    std::string windows;
    RunTool({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, &windows);
    std::istringstream ids(windows);
    for (std::string id; ids >> id;) {
      std::string pid;
      if (RunTool({"xdotool", "getwindowpid", id}, &pid) != 0) continue;
      *owner = atoi(pid.c_str());
      // The window of a dialog just answered outlives its process for a
      // moment: taken for the next one, that one would go unanswered.
      if (ParentOf(*owner) != getpid() || !IsRunning(*owner)) continue;
      *window = id;
      return true;
    }
    usleep(100000);
  }
  return false;
}

// Every dialog of this process that the user could not answer is closed,
// so that the call under test returns and its test fails instead of
// waiting for good.
void CloseUnansweredDialogs() {
  DIR* processes = opendir("/proc");
  if (!processes) return;
  while (dirent* entry = readdir(processes)) {
    pid_t pid = atoi(entry->d_name);
    if (pid <= 0 || ParentOf(pid) != getpid()) continue;
    if (ReadProcFile(pid, "comm") == "zenity\n") kill(pid, SIGTERM);
  }
  closedir(processes);
}

// Types `name` into the chooser's location field and confirms it; false
// while the chooser is still open afterwards. GTK opens the field a moment
// after the key, and a busy machine loses what is typed sooner.
bool TypeName(const std::string& name, pid_t owner) {
  std::string ignored;
  RunTool({"xdotool", "key", "ctrl+l"}, &ignored);
  usleep(700000);
  RunTool({"xdotool", "key", "ctrl+a"}, &ignored);
  RunTool({"xdotool", "type", "--delay", "20", name}, &ignored);
  usleep(500000);
  // A first Return may only take the field's completion.
  for (int presses = 0; presses < 3; ++presses) {
    RunTool({"xdotool", "key", "Return"}, &ignored);
    if (AwaitEnd(owner, 40)) return true;
  }
  return AwaitEnd(owner, 100);
}

bool StartsWith(const std::string& text, const char* prefix, std::string* rest) {
  size_t length = strlen(prefix);
  if (text.compare(0, length, prefix) != 0) return false;
  *rest = text.substr(length);
  return true;
}

// What zenity shows for its arguments: the message, its icon and OK
// button; the starting name and the folder it opens; the filters, the
// first one selected.
void NoteArguments(const std::string& commandLine, SeenWindow* seen) {
  std::istringstream arguments(commandLine);
  for (std::string argument, value; std::getline(arguments, argument, '\0');) {
    if (argument == "--info") seen->buttons.push_back("OK");
    if (StartsWith(argument, "--text=", &value)) seen->text = value;
    if (StartsWith(argument, "--icon-name=", &value)) seen->icon = !value.empty();
    if (StartsWith(argument, "--filename=", &value)) {
      size_t name = value.rfind('/') + 1;
      seen->fileName = value.substr(name);
      seen->folder = value.substr(0, name > 1 ? name - 1 : name);
    }
    if (StartsWith(argument, "--file-filter=", &value))
      seen->filters.push_back(value.substr(0, value.find(" | ")));
  }
  if (!seen->filters.empty()) seen->selectedFilter = 0;
}

// A name as typed on this desktop: its folders are separated by '/'.
std::string Typed(std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

}  // namespace

std::string RunHostScript(const std::string& script) {
  std::string output;
  RunTool({"sh", "-c", script}, &output);
  return output;
}

bool ScreenAvailable() {
  const char* display = getenv("DISPLAY");
  std::string ignored;
  return display && *display && RunTool({"xdotool", "version"}, &ignored) == 0;
}

void ActAsUser(const UserAction& action, SeenWindow* seen) {
  std::string window, ignored;
  pid_t owner = -1;
  // A window found as it is being made can vanish before it takes focus.
  for (int tries = 0;; ++tries) {
    if (tries == 10 || !FindOwnWindow(action.title, &window, &owner)) {
      CloseUnansweredDialogs();
      return;
    }
    if (RunTool({"xdotool", "windowfocus", "--sync", window}, &ignored) == 0) break;
    usleep(200000);
  }
  seen->found = true;
  RunTool({"xdotool", "getwindowname", window}, &seen->title);
  if (!seen->title.empty() && seen->title.back() == '\n') seen->title.pop_back();
  NoteArguments(ReadProcFile(owner, "cmdline"), seen);
  bool dialog = seen->buttons.empty();
  // xdotool's "type" takes every word after it: the steps run one by one.
  // A chooser still open long after its Return lost what was typed: the
  // name is typed again.
  if (action.typed) {
    for (int attempt = 0; attempt < 3; ++attempt)
      if (TypeName(Typed(action.typed), owner)) return;
    CloseUnansweredDialogs();
    return;
  }
  // A first Escape may only close the name field's completion list.
  const char* key = dialog ? "Escape" : "Return";
  for (int presses = 0; presses < 3; ++presses) {
    RunTool({"xdotool", "key", key}, &ignored);
    if (AwaitEnd(owner, 40)) return;
  }
  CloseUnansweredDialogs();
}
