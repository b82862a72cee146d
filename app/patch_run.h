// The patch run: reads the Listing named by the command-line tail and writes
// every PatchLine's text back as that line of its file (all PatchLines that
// name one file, by any name and wherever they stand, in one write while it
// is held), recording each outcome in the ResultLog beside the Listing
// ("res_" + its base name + ".txt") and a trace of the classification in
// "D.TXT" in the program's state folder (FindStateFolder). On Windows the
// program's directory becomes the working directory; on POSIX relative
// paths are taken from the current one.
#pragma once

#include "app/gathering.h"
#include "patchlib/platform/platform.h"

// The whole process after start-up: the exit code (CommandLineExitCode of 0
// when every PatchLine was replaced, 1 when some was not, 2 when nothing
// was done: a usage error, a missing or unreadable Listing). Does nothing
// when the program's own path, the Listing's or the ResultLog's would not
// fit in 259 bytes, saying so where the platform tells the command line
// (TellCommandLine); where it answers options, --help, -h and --version are
// answered instead of run.
int PatchRun(HINSTANCE instance, const char* tail);

// The same run for a program at `programPath`: the one routine behind
// PatchRun, reachable with any program directory; the same exit code.
int PatchRunAt(const char* programPath, const char* tail);

// The tool's: as many files and PatchLines as the memory holds, and as
// many bytes as the Listing has, or kGatheringLimits.bytes for a smaller one.
extern const GatheringLimits kGatheringLimits;
