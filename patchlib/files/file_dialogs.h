// The two file dialogs: ask the user for a file to open or to save. The
// chosen full path is copied to the caller's buffer only when the user
// confirmed a file; cancelling, or any failure of the dialog, gives 0 and
// leaves the buffer as it was.
#pragma once

#include "patchlib/platform/platform.h"

// Passed as a copy.
struct FileDialogRequest {
  HWND owner;               // may be null
  const char* title;
  char* path;               // at least 260 bytes; receives the chosen full path
  const char* initialName;  // may be null; one of 260 bytes or more starts empty
  const char* filter;       // description/pattern pairs, each with its NUL, one more NUL
};

// The first filter pair is selected. Both require an existing folder; the
// open dialog an existing file, and it completes a typed name without
// extension with "bmp". 1 when a file was chosen, else 0. The platform's
// dialog may leave the working directory in the folder the user visited.
int ShowOpenDialog(FileDialogRequest request);
int ShowSaveDialog(FileDialogRequest request);

// Titled "Open File" / "Save File", with the one filter "All Files(*.*)".
int ChooseFileToOpen(HWND owner, char* path);
int ChooseFileToSave(HWND owner, char* path);
