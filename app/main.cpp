#include "app/patch_run.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR tail, int) {
  return PatchRun(instance, tail);
}
