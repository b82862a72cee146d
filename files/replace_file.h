// Replacing a file's contents in one step: the new contents go to a new file
// beside it, which then takes its place, so that a failed or interrupted
// write leaves the old contents whole. The file is held, open without
// sharing, from the read that the new contents are made from until they
// are in its place: no program that opens it without sharing (another run
// among them) can change it in between, and one that waits for it reads
// the new contents.
#pragma once

#include "files/file_stamp.h"
#include "platform/platform.h"

// A file held for replacing. `path` is the file's full path as the system
// read the name, once, in a form that no later call reads differently (on
// both targets the "\\?\" form where reading it again would change it: a
// folder "sub." must not become "sub"); every later step uses it.
struct HeldFile {
  HANDLE file;  // open for reading, without sharing; INVALID_HANDLE_VALUE once let go
  char path[MAX_PATH];
  FileStamp stamp;  // of the contents last read
};

// Reads the name `path` and opens that file, held: true with its stamp, or
// false when it cannot be opened or stamped (nothing then held), or when
// the full path does not fit.
bool HoldFile(const char* path, HeldFile* held);
// Reads the held file's `stamp.sizeLow` bytes from its start into `buffer`:
// false when it reads short.
bool ReadHeldFile(HeldFile* held, void* buffer);
// Lets go of the file without replacing it.
void ReleaseHeldFile(HeldFile* held);

enum ReplaceOutcome {
  kReplaced,        // the file holds the new contents; let go
  kReplaceFailed,   // the file as it was (but see ReplaceWholeFile); let go
  kChangedMeanwhile // another program changed it after the read, without
                    // opening it exclusively: nothing written, still held
};
// Puts `count` bytes (at least 1) in place of the held file's contents.
// Just before they take its place the file is stamped once more; then, on
// Windows, the hold ends, since the system refuses to replace an open file.
ReplaceOutcome ReplaceHeldFile(HeldFile* held, const void* data, DWORD count);

// Holds `path`, replaces it with `count` bytes and lets it go: `count` once
// the file holds exactly those bytes; 0 when anything failed, the file then
// as it was and the new file gone. `path` must name an existing file that
// may be written: not read-only, not a directory. Its attributes stay
// (read-only aside, which refuses). A count of 0 returns 0 at once. The one
// exception to "as it was": where the platform must rewrite the file in
// place and that fails midway (see platform/file_replacement.h), the result
// is 0 and the new file stays beside it with the complete new contents.
DWORD ReplaceWholeFile(const char* path, const void* data, DWORD count);
