// The user in front of the screen, for the box and dialog tests: on a
// thread of its own, while the code under test waits in its modal box or
// dialog, it finds that window of this process by its title, notes what it
// shows and answers it as a person would. Each target has its own hands
// (tests/win32, tests/posix).
#pragma once

#include <string>
#include <thread>
#include <vector>

struct SeenWindow {
  bool found = false;
  std::string title;                 // as the display holds it
  std::string text;                  // a box's message
  std::vector<std::string> buttons;  // a box's buttons, as labelled
  bool icon = false;                 // a box shows an icon
  std::string fileName;              // a dialog's file-name field
  std::string folder;                // the folder a desktop dialog opens (POSIX)
  std::vector<std::string> filters;  // a dialog's filter descriptions, in order
  int selectedFilter = -1;
};

// What the user does: press OK (a box) or Cancel (a dialog) when `typed`
// is null, else type `typed` into the file-name field and confirm.
struct UserAction {
  std::string title;
  const char* typed;
};

// Whether boxes and dialogs can be shown and answered here at all.
bool ScreenAvailable();

// What the display server says of the windows titled exactly `title`:
// how many there are, how many are mapped (viewable), and how many
// `xdotool search --onlyvisible` finds. All 0 when it cannot be asked.
struct DisplayView {
  int windows = 0;
  int mapped = 0;
  int foundVisible = 0;
};
DisplayView LookOnDisplay(const std::string& title);
// Looks until the display shows the window (`visible`) or none of that
// title, for up to 20 s; what it saw last.
DisplayView AwaitOnDisplay(const std::string& title, bool visible);

// Starts the user; Finish waits for it and gives what it saw.
struct ScreenUser {
  std::thread hands;
  SeenWindow seen;
};
void StartUser(ScreenUser* user, const UserAction& action);
SeenWindow FinishUser(ScreenUser* user);

// The target's own work for one action (in the target's file).
void ActAsUser(const UserAction& action, SeenWindow* seen);
// Runs a shell script on the host, with the display's tools at hand and a
// UTF-8 locale; what it printed on standard output.
std::string RunHostScript(const std::string& script);
