// The reference a grouped run is held against: the same Listing taken one
// PatchLine at a time, each written alone by ReplaceLine, every record
// appended at once. Built from the Listing reader, ReplaceLine and the
// records alone, so that the grouped run's gathering, ordering and batching
// have no part in it.
#pragma once

#include "app/patch_run_hooks.h"

// The line-by-line run for a program at `programPath` on the Listing
// `listingPath`: the program's directory becomes the working directory,
// and the ResultLog and TraceFile are those the tool writes.
void RunLineByLine(const char* programPath, const char* listingPath);

// A run of either kind; `hooks` apply to the grouped one. The run's exit
// code, always 0.
enum RunMode { kGroupedRun, kLineByLineRun };
int RunListing(RunMode mode, const char* programPath, const char* listingPath,
                const PatchRunHooks* hooks = nullptr);
