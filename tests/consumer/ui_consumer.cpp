// The user interface part through its installed headers: shows its text in
// the debug box when given one, else only starts.
#include <patchlib/diag/message_boxes.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR tail, int) {
  return tail[0] ? ShowDebugBox(tail) : 0;
}
