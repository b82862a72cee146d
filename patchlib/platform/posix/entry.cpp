// Process start-up on POSIX: the tail of the command line is the arguments
// joined by single spaces, handed to the program's WinMain as Windows would.
#include "patchlib/platform/platform.h"

#include <signal.h>

#include <string>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR tail, int show);

int main(int argc, char** argv) {
  // A write past the file-size limit fails, as on Windows; it does not kill.
  signal(SIGXFSZ, SIG_IGN);
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return WinMain(nullptr, nullptr, &tail[0], 1);
}
