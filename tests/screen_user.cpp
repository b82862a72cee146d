/*
 * Plays the user on a second thread and asks the display's own tools about windows by title.
 * StartUser gives that thread the address of `seen`, so the ScreenUser must stay in place until
 * FinishUser has joined.
 */
#include "tests/screen_user.h"

#include "patchlib/platform/platform.h"

#include <stdlib.h>

#include <sstream>

void StartUser(ScreenUser* user, const UserAction& action) {
  // `action` is captured by copy, but its `typed` is a bare pointer whose text must outlive the
  // thread.
  user->hands = std::thread([user, action] { ActAsUser(action, &user->seen); });
}

SeenWindow FinishUser(ScreenUser* user) {
  user->hands.join();
  return user->seen;
}

// `title` is taken as a pattern: the tests' titles hold no character a
// pattern or the shell's single quotes treat specially.
DisplayView LookOnDisplay(const std::string& title) {
  std::string pattern = "'^" + title + "$'";
  std::string script = "for id in $(xdotool search --name " + pattern +
                       "); do xwininfo -id $id | grep -c 'Map State: IsViewable'; done; "
                       "echo found $(xdotool search --onlyvisible --name " + pattern + " | wc -l)";
  std::istringstream lines(RunHostScript(script));
  DisplayView view;
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, 6, "found ") == 0) {
      view.foundVisible = atoi(line.c_str() + 6);
      break;
    }
    // Each id yields one count: "1", "0", "found 1" gives windows 2, mapped 1, foundVisible 1.
    ++view.windows;
    view.mapped += atoi(line.c_str());
  }
  return view;
}

DisplayView AwaitOnDisplay(const std::string& title, bool visible) {
  DisplayView view;
  for (int waited = 0; waited < 20000; waited += 100) {
    view = LookOnDisplay(title);
    bool shown = view.mapped > 0 && view.foundVisible > 0;
    bool gone = view.mapped == 0 && view.foundVisible == 0;
    if (visible ? shown : gone) return view;
    Sleep(100);
  }
  return view;
}
