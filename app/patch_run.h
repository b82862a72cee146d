// The patch run: reads the Listing named by the command-line tail and writes
// every PatchLine's text back as that line of its file, recording each
// outcome in the ResultLog beside the Listing.
#pragma once

#include "platform/platform.h"

// Always 0, the process exit code.
int PatchRun(HINSTANCE instance, const char* tail);
