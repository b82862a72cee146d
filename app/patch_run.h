// The patch run: reads the Listing named by the command-line tail and writes
// every PatchLine's text back as that line of its file (consecutive
// PatchLines naming one file by the same bytes: in one write), recording each
// outcome in the ResultLog beside the Listing ("res_" + its base name +
// ".txt") and a trace of the classification in "D.TXT" in the program's
// directory, which becomes the working directory.
#pragma once

#include "patchlib/platform/platform.h"

// The whole process after start-up: always 0, the exit code. Does nothing
// when the program's own path, the Listing's or the ResultLog's would not
// fit in 259 bytes.
int PatchRun(HINSTANCE instance, const char* tail);

// The same run for a program at `programPath`: the one routine behind
// PatchRun, reachable with any program directory. Always 0.
int PatchRunAt(const char* programPath, const char* tail);

// For tests: a run that takes each PatchLine alone, as ReplaceLine does,
// with every record appended at once; or a call just before each group's
// target is written. The tool runs grouped.
enum PatchRunMode { kPatchRunGrouped, kPatchRunLineByLine };
struct PatchRunHooks {
  PatchRunMode mode;
  void (*beforeGroupWrite)(const char* path);  // may be null
};
int PatchRunWith(const char* programPath, const char* tail, const PatchRunHooks* hooks);

// Copies `source` into `destination` (`size` bytes): whole when it does not
// open with a double quote, else the bytes after that quote up to the next
// one or the end (what follows the closing quote is ignored). 1, or 0 with
// `destination` empty when the path does not fit.
int UnquoteArgument(const char* source, char* destination, size_t size);
