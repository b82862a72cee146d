/*
 * Fills the platform's file dialog structure from a request, runs it and hands back the chosen
 * path. Every call ends in ShowDialog, which gets the platform function as a parameter; the two
 * Choose functions go through ChooseFile, which builds a request around a buffer of its own. Each
 * layer copies its buffer outward only after success.
 */
#include "patchlib/files/file_dialogs.h"

#include <string.h>

namespace {

// The extra NUL that ends the whole list is the literal's own terminator.
const char kAllFiles[] = "All Files(*.*)\0*.*\0";
const DWORD kFlags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;

typedef BOOL(WINAPI* RunDialog)(LPOPENFILENAMEA);

int ShowDialog(const FileDialogRequest& request, const char* defaultExtension, RunDialog run) {
  char file[MAX_PATH] = "";
  char fileTitle[MAX_PATH];
  // A 259-byte name still fits with its NUL; at 260 strnlen stops and `file` stays empty.
  if (request.initialName && strnlen(request.initialName, sizeof file) < sizeof file)
    strcpy(file, request.initialName);
  OPENFILENAMEA dialog;
  memset(&dialog, 0, sizeof dialog);
  dialog.lStructSize = static_cast<DWORD>(OPENFILENAME_SIZE_VERSION_400A);
  dialog.hwndOwner = request.owner;
  dialog.lpstrFilter = request.filter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = sizeof file;
  dialog.lpstrFileTitle = fileTitle;
  dialog.nMaxFileTitle = sizeof fileTitle;
  dialog.lpstrTitle = request.title;
  dialog.Flags = kFlags;
  dialog.lpstrDefExt = defaultExtension;
  if (!run(&dialog)) return 0;
  // Copies all 260 bytes however short the name is.
  memcpy(request.path, file, sizeof file);
  return 1;
}

int ChooseFile(HWND owner, char* path, const char* title,
               int (*show)(FileDialogRequest request)) {
  char chosen[MAX_PATH];
  FileDialogRequest request = {owner, title, chosen, nullptr, kAllFiles};
  if (!show(request)) return 0;
  memcpy(path, chosen, sizeof chosen);
  return 1;
}

}  // namespace

int ShowOpenDialog(FileDialogRequest request) {
  return ShowDialog(request, "bmp", GetOpenFileNameA);
}

int ShowSaveDialog(FileDialogRequest request) {
  return ShowDialog(request, nullptr, GetSaveFileNameA);
}

int ChooseFileToOpen(HWND owner, char* path) {
  return ChooseFile(owner, path, "Open File", ShowOpenDialog);
}

int ChooseFileToSave(HWND owner, char* path) {
  return ChooseFile(owner, path, "Save File", ShowSaveDialog);
}
