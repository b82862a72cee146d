// The two diagnostic boxes: modal, they return once the user has closed
// them, and report nothing.
#pragma once

#include "patchlib/platform/platform.h"

// `text` captioned "Debug", one OK button, no icon. Always 1.
int ShowDebugBox(const char* text);

// The system's text for the calling thread's last error, captioned
// "Error" with the information icon. A code the system has no text for
// still shows the box, empty, so that the user learns that something
// failed.
void ShowLastErrorBox(void);
