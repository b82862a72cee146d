#include "tests/screen_user.h"

void StartUser(ScreenUser* user, const UserAction& action) {
  user->hands = std::thread([user, action] { ActAsUser(action, &user->seen); });
}

SeenWindow FinishUser(ScreenUser* user) {
  user->hands.join();
  return user->seen;
}
