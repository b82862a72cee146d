// Replacing a file's contents in one step: the new contents go to a new file
// beside it, which then takes its place, so that a failed or interrupted
// write leaves the old contents whole. The file is held, open without
// sharing, from the read that the new contents are made from until they
// are in its place: no program that opens it without sharing (another run
// among them) can change it in between, and one that waits for it reads
// the new contents.
#pragma once

#include "patchlib/files/file_stamp.h"
#include "patchlib/platform/platform.h"

// A file held for replacing. `path` is the file's full path as the system
// read the name, once, in a form that no later call reads differently (the
// "\\?\" form where reading it again would change it: on Windows a folder
// "sub." must not become "sub"); every later step uses it.
struct HeldFile {
  HANDLE file;  // open for reading, without sharing; INVALID_HANDLE_VALUE once let go
  char path[MAX_PATH];
  FileStamp stamp;  // of the contents last read
  char place[MAX_PATH];  // the file replacing it changes (FindReplacedFile); "" until found
};

// Reads the name `path` and opens that file, held: true with its stamp, or
// false when it cannot be opened or stamped (nothing then held), or when
// the full path does not fit.
bool HoldFile(const char* path, HeldFile* held);
// The same without waiting for a file held open elsewhere (or by this
// process): kHoldBusy then, so that a caller holding files of its own can
// let them go first.
enum HoldOutcome { kHoldTaken, kHoldBusy, kHoldFailed };
HoldOutcome HoldFileAtOnce(const char* path, HeldFile* held);
// Takes up again the file open as `file`, held since `stamp` was read of
// it through the name `path`: true, held in `held` and stamped anew, while
// the name still reaches it; false when it reaches another file now (or
// none), and `file` is closed.
bool TakeUpHeldFile(HANDLE file, const FileStamp* stamp, const char* path, HeldFile* held);
// Reads the held file's `stamp.sizeLow` bytes from its start into `buffer`:
// false when it reads short.
bool ReadHeldFile(HeldFile* held, void* buffer);
// Reads up to `count` bytes of the held file from `start` on into `buffer`:
// the count read (fewer where the file ends first), 0 when the read fails.
DWORD ReadHeldRange(HeldFile* held, ULONGLONG start, void* buffer, DWORD count);
// Lets go of the file without replacing it.
void ReleaseHeldFile(HeldFile* held);

enum ReplaceOutcome {
  kReplaced,        // the file holds the new contents; let go
  kReplaceFailed,   // the file as it was (but see ReplaceWholeFile); let go
  kChangedMeanwhile // another program changed it after the read, without
                    // opening it exclusively: nothing written, still held
};
// Puts `count` bytes (at least 1) in place of the held file's contents: the
// new file is written beside it and flushed to the disk, stamped once more
// just before it takes the file's place (then, on Windows, the hold ends,
// since the system refuses to replace an open file), and the folder is
// flushed after the move, so that a power loss leaves the old contents or
// the new ones.
ReplaceOutcome ReplaceHeldFile(HeldFile* held, const void* data, DWORD count);

// Writes a held file's new contents (at least 1 byte) into `file`, the new
// file beside it, reading the held file where it needs: true once every
// byte is written.
struct ContentWriter {
  bool (*write)(void* context, HeldFile* held, HANDLE file);
  void* context;
};
// ReplaceHeldFile with the new contents from `writer`.
ReplaceOutcome ReplaceHeldFileWith(HeldFile* held, const ContentWriter* writer);
// Appends `length` bytes of the held file, from `offset` on, to `file`,
// through the caller's `buffer` (`bufferBytes`, at least 1): false when a
// read or write fails or the held file ends first.
bool CopyHeldSpan(HeldFile* held, ULONGLONG offset, HANDLE file, ULONGLONG length, BYTE* buffer,
                  DWORD bufferBytes);
// The held file's bytes on their way to the new file. A buffer that stays
// in the cache measured faster than copying inside the kernel
// (copy_file_range: as fast on tmpfs, 1.6x slower on ext4), and far faster
// than reading a large file whole into fresh memory.
const DWORD kCopyBufferBytes = 1u << 20;

// A held file's new contents written into `file` from its start, in order:
// new bytes, and spans of the held file. Where the file system shares
// blocks between files (platform/block_clone.h), the whole blocks of a
// span that lie at the same place within a block in both files take the
// held file's very blocks, neither read nor written (the held file keeps
// them as they are); the rest, and every span where the file system
// refuses, is copied. A span waits until the next one joins it or
// something else comes, so that it is shared whole.
struct NewContents {
  HeldFile* held;
  HANDLE file;
  ULONGLONG length;  // of the new contents so far, the waiting span's too
  DWORD blockSize;   // of the blocks the two files can share; 0: none
  bool shared;       // a span was shared: later ones wait as long as they grow
  ULONGLONG spanOffset, spanLength;  // the span waiting, in the held file
  BYTE* copyBuffer;  // the caller's, for the spans that are copied
  DWORD copyBytes;   // at least 1; kCopyBufferBytes is a good size
};
NewContents StartNewContents(HeldFile* held, HANDLE file, BYTE* copyBuffer, DWORD copyBytes);
bool AddNewBytes(NewContents* contents, const void* bytes, DWORD length);
// `length` bytes of the held file from `offset` on; `bytes` holds them
// where the caller has them read already, else null.
bool AddHeldBytes(NewContents* contents, ULONGLONG offset, const BYTE* bytes, ULONGLONG length);
// The waiting span put in place: true once every byte is in the file.
bool FinishNewContents(NewContents* contents);

// Held files put in place together, in the same steps as ReplaceHeldFile
// but with one flush of the new contents for all of them (one per file
// system) and one per folder after all the moves: a run that writes many
// files pays little more than one flush. A flush costs a journal commit
// whatever it carries, so a batch takes up to this many files, and ends
// sooner once the files it replaces hold kBatchedBytes.
const DWORD kBatchedReplacements = 64;
const ULONGLONG kBatchedBytes = 64ull << 20;
struct PreparedReplacement {
  char place[MAX_PATH];      // the file replaced (see FindReplacedFile)
  char temporary[MAX_PATH];  // its new contents, written in full
  HANDLE file;               // open on them from their creation to their move
};
struct ReplacementBatch {
  DWORD count;
  ULONGLONG bytes;  // of the files it replaces, as read
  HeldFile held[kBatchedReplacements];
  PreparedReplacement prepared[kBatchedReplacements];
  ReplaceOutcome outcome[kBatchedReplacements];  // once put in place
};
// Writes `count` bytes (at least 1) beside the held file and takes its hold
// into the batch (count < kBatchedReplacements): true; false when they
// cannot be written, and the hold is let go.
bool AddToBatch(ReplacementBatch* batch, HeldFile* held, const void* data, DWORD count);
// AddToBatch with the new contents from `writer`.
bool AddWrittenToBatch(ReplacementBatch* batch, HeldFile* held, const ContentWriter* writer);
// Whether the batch takes no more files: kBatchedReplacements, or
// kBatchedBytes reached.
bool BatchFull(const ReplacementBatch* batch);
// Puts every file of the batch in place; outcome[i] tells how each went.
// One still kChangedMeanwhile stays held in held[i], for the caller to
// write again with ReplaceHeldFile; every other hold is let go.
void PutBatchInPlace(ReplacementBatch* batch);
// Lets every file of the batch go unchanged, its new contents taken away;
// every outcome kReplaceFailed.
void DropBatch(ReplacementBatch* batch);

// Holds `path`, replaces it with `count` bytes and lets it go: `count` once
// the file holds exactly those bytes; 0 when anything failed, the file then
// as it was and the new file gone. `path` must name an existing file that
// may be written: not read-only, not a directory. Its attributes stay
// (read-only aside, which refuses). A count of 0 returns 0 at once. The one
// exception to "as it was": where the platform must rewrite the file in
// place and that fails midway (see platform/one_step_replace.h), the result
// is 0 and the new file stays beside it with the complete new contents.
DWORD ReplaceWholeFile(const char* path, const void* data, DWORD count);
