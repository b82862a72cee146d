#include "app/patch_run.h"

int PatchRun(HINSTANCE, const char*) { return 0; }
