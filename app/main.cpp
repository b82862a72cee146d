#include "app/patch_run.h"
#include "patchlib/platform/heap.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR tail, int) {
  // A patch run takes and frees whole-file buffers for every line it
  // replaces: freed memory stays for the next one instead of going back to
  // the system and coming back zeroed, page by page, each time.
  KeepFreedHeapMemory();
  return PatchRun(instance, tail);
}
