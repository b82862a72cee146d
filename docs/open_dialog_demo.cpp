// Shows the library's open dialog once and prints what the user chose; the
// screenshot script photographs it on each target.
#include "patchlib/files/file_dialogs.h"

#include <stdio.h>

int main() {
  char path[MAX_PATH] = "";
  int chosen = ChooseFileToOpen(nullptr, path);
  printf("%d %s\n", chosen, chosen ? path : "");
  return 0;
}
