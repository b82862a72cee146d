// A user of the real boxes and common dialogs: finds them among this
// process's top-level windows and reads and presses their controls.
#include "patchlib/platform/platform.h"
#include "tests/screen_user.h"
#include "tests/support.h"

#include <string.h>

namespace {

// Control ids of the system's box and file dialog.
const int kBoxText = 0xFFFF;
const int kBoxIcon = 0x440;
const int kFileNameField = 0x47C;
const int kFilterList = 0x470;

// Travels through EnumWindows as its context; `found` stays null until a window matches.
struct Search {
  const char* title;
  HWND found;
};

// Another process may show a window with the same title, so the process id must match too.
// Returning FALSE ends the enumeration at the first match, and TRUE goes on to the next window.
BOOL CALLBACK MatchTopLevel(HWND window, LPARAM context) {
  Search* search = reinterpret_cast<Search*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char title[256];
  GetWindowTextA(window, title, sizeof title);
  if (process != GetCurrentProcessId() || !IsWindowVisible(window) || strcmp(title, search->title))
    return TRUE;
  search->found = window;
  return FALSE;
}

// Polls because the box is opened elsewhere and may not be up yet: 600 tries of 50 ms wait about
// 30 seconds, then the result is null.
HWND FindOwnWindow(const char* title) {
  Search search = {title, nullptr};
  for (int tries = 0; tries < 600 && !search.found; ++tries) {
    Sleep(50);
    EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
  }
  return search.found;
}

// Text beyond 1023 bytes is cut off, and a failed read gives an empty string.
std::string TextOf(HWND window) {
  char text[1024];
  int length = GetWindowTextA(window, text, sizeof text);
  return std::string(text, length > 0 ? length : 0);
}

std::string ClassOf(HWND window) {
  char name[64];
  int length = GetClassNameA(window, name, sizeof name);
  return std::string(name, length > 0 ? length : 0);
}

// A button's label as the user reads it: the '&' only underlines.
std::string Label(std::string text) {
  std::string label;
  for (char c : text)
    if (c != '&') label.push_back(c);
  return label;
}

// Context for NoteControl. A handle stays null when the window has no such control, and ActAsUser
// chooses what to press by that.
struct Controls {
  SeenWindow* seen;
  HWND fileField, okButton, cancelButton;
};

void NoteFilters(HWND list, SeenWindow* seen) {
  int count = static_cast<int>(SendMessageA(list, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char item[256] = "";
    // CB_GETLBTEXT takes no buffer size, so the length is asked first. It leaves out the
    // terminator, hence the strict comparison; an entry that is too long is recorded as empty,
    // which keeps the indices in step with the list.
    if (SendMessageA(list, CB_GETLBTEXTLEN, i, 0) < static_cast<LRESULT>(sizeof item))
      SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
    seen->filters.push_back(item);
  }
  // CB_ERR, which is -1, when nothing is selected.
  seen->selectedFilter = static_cast<int>(SendMessageA(list, CB_GETCURSEL, 0, 0));
}

// EnumChildWindows also visits the children of children, so nested controls arrive here too. TRUE
// keeps it going to the last one.
BOOL CALLBACK NoteControl(HWND control, LPARAM context) {
  Controls* controls = reinterpret_cast<Controls*>(context);
  SeenWindow* seen = controls->seen;
  std::string kind = ClassOf(control);
  int id = GetDlgCtrlID(control);
  bool visible = IsWindowVisible(control);
  if (kind == "Static" && id == kBoxText) seen->text = TextOf(control);
  if (kind == "Static" && id == kBoxIcon)
    seen->icon = visible && SendMessageA(control, STM_GETICON, 0, 0) != 0;
  // Only visible buttons are listed for the test, while the OK and Cancel handles below are kept
  // even for hidden ones.
  if (kind == "Button" && visible) seen->buttons.push_back(Label(TextOf(control)));
  if (kind == "Button" && id == IDOK) controls->okButton = control;
  if (kind == "Button" && id == IDCANCEL) controls->cancelButton = control;
  // The edit control is a grandchild of the control that carries the id, so the id is looked up
  // two parents above.
  if (kind == "Edit" && GetDlgCtrlID(GetParent(GetParent(control))) == kFileNameField) {
    controls->fileField = control;
    seen->fileName = TextOf(control);
  }
  if (kind == "ComboBox" && id == kFilterList) NoteFilters(control, seen);
  return TRUE;
}

// The host's form of a path on Wine's Z: drive, the host's root.
std::string HostPath(const std::string& path) {
  // Drops the drive and its colon: `Z:\tmp\a` becomes `/tmp/a`.
  std::string host = path.substr(2);
  for (char& c : host)
    if (c == '\\') c = '/';
  return host;
}

}  // namespace

bool ScreenAvailable() { return true; }

// Wine starts a host program, but gives no handle to wait on and no pipe
// it could write to: the shell writes the output to a file and renames it
// when done.
std::string RunHostScript(const std::string& script) {
  static int runs = 0;
  char here[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof here, here);
  // The process id and the run counter give each script its own file, so runs side by side do not
  // read each other's output.
  std::string file = std::string(here) + "\\scratch\\host-" +
                     std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++runs);
  // The script sits inside double quotes, so a double quote of its own would end the argument
  // early.
  std::string line = "Z:\\bin\\sh -c \"(" + script + ") >" + HostPath(file) + ".tmp 2>/dev/null; mv " +
                     HostPath(file) + ".tmp " + HostPath(file) + "\"";
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return "";
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  // The file appears under this name only after the rename, so finding it means the output is
  // complete. After about 30 seconds the wait ends and the output is empty.
  for (int waited = 0; waited < 30000 && !FixtureExists(file); waited += 20) Sleep(20);
  std::string output = FixtureExists(file) ? ReadFixture(file) : "";
  DeleteFileA(file.c_str());
  return output;
}

// Leaves `seen` untouched if the window does not appear. Everything is read before the press,
// because the press can close the window.
void ActAsUser(const UserAction& action, SeenWindow* seen) {
  HWND window = FindOwnWindow(action.title.c_str());
  if (!window) return;
  seen->found = true;
  seen->title = TextOf(window);
  Controls controls = {seen, nullptr, nullptr, nullptr};
  EnumChildWindows(window, NoteControl, reinterpret_cast<LPARAM>(&controls));
  // Cancel is preferred, so a dialog is dismissed unless there is text to type and a field for it;
  // then OK confirms the text.
  HWND press = controls.cancelButton ? controls.cancelButton : controls.okButton;
  if (action.typed && controls.fileField) {
    SendMessageA(controls.fileField, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(action.typed));
    press = controls.okButton;
  }
  // Posting returns at once, so this thread does not wait for what the click sets off. The text
  // above was sent, so it is in place before the click arrives.
  PostMessageA(press, BM_CLICK, 0, 0);
}
