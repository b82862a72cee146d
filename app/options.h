// The options on a patch run's command line: only its leading words that
// are options (a word of two or more bytes from '-'); the rest of the tail
// is the Listing, as it stands. A Listing whose name starts with '-' is
// reached as ./NAME or by its full path.
#pragma once

#include "patchlib/platform/platform.h"

enum RunQuestion { kNoQuestion, kAskedHelp, kAskedVersion };

struct RunOptions {
  bool exact;               // --exact: a text is every byte after "):"; lines keep their ends
  bool dryRun;              // --dry-run: nothing written, the changes shown as a diff
  char undoPath[MAX_PATH];  // --undo FILE: the Listing that gives back the old lines; "" none
  RunQuestion question;     // --help, -h, --version
  const char* listing;      // the rest of the tail
};

// False for an unknown option, --undo without a FILE or with one over 259
// bytes: a usage error, and `*bad` the word that made it. --help, -h and
// --version are options only where `questions` are answered; elsewhere
// (the Windows tool) such a word starts the Listing, as it always did.
bool ReadOptions(const char* tail, bool questions, RunOptions* options, const char** bad);
