// Directory trees: a two-pass listing of every file below a base directory
// into one packed name list, the copy of the listed files to another root,
// and the deletion of a whole tree.
//
// An entry is a directory when its FILE_ATTRIBUTE_DIRECTORY bit is set,
// whatever other bits it has. A reparse point (a link) is never descended
// into: the listing skips a link to a directory, the deletion removes the
// link itself, so neither ever reaches outside its tree. An entry whose path
// would exceed 259 bytes is not handled: the listing counts it nowhere, the
// deletion fails for it (its directory stays).
#pragma once

#include "patchlib/files/directory_search.h"
#include "patchlib/files/global_block.h"

// The state of one listing; all zero before its first use.
struct TreeListing {
  char basePath[MAX_PATH];  // the top directory as given
  LONG basePathLength;
  // The packed list: each file's path less the first basePathLength bytes
  // (so "\sub\file.txt"), NUL-terminated, one after another, in walk order
  // (depth-first); zero bytes after the last. The owner frees it.
  GlobalBlock names;
  // During a pass the bytes of names so far; after ListTree the read
  // position of CopyNextListedFile.
  LONG namesOffset;
  LONG fileCount;
  LONG directoryCount;  // subdirectories walked, at every depth
  DWORD totalSize;      // the files' sizeLow values, wrapping
  char pattern[8];      // "*.*"
};

// Results of the two listing passes.
const int kTreeDone = 0;
const int kTreeNoBase = -1;       // base is null
const int kTreeCountFailed = -2;  // ListTree only: the counting pass failed
const int kTreeWalkFailed = -3;   // base not searchable; no block; storing failed

// Sets basePath (empty when it would not fit), zeroes the counters and sets
// the pattern; `names` is left as it is.
void InitTreeListing(TreeListing* listing, const char* base);
// Measures: namesOffset the bytes the list needs, and the counters.
int CountTree(TreeListing* listing, const char* base);
// Counts, allocates `names` once (zero-filled, at least 256 bytes,
// releasing an earlier list) and stores the names; namesOffset 0 on success.
// After -3 from a storing pass the partial list is in use.
int ListTree(TreeListing* listing, const char* base);
// One directory's entries, each through VisitTreeEntry: 1, or 0 when the
// directory cannot be searched or a name of its own did not fit the block.
int WalkTree(TreeListing* listing, const char* directory, int store);
// 1, or 0 (nothing changed) when a file's name does not fit the block.
// Names beginning with a dot are skipped, files and directories alike;
// a subdirectory's failure does not stop its parent.
int VisitTreeEntry(TreeListing* listing, const char* directory, FindRecord entry, int store);
// Copies the file at the read position from basePath to destinationRoot
// (given without a trailing backslash) and moves on, even when the copy
// fails; when it fails, creates the destination's directories and tries
// once more. CopyFileToPath's last result; 0 when the list is used up
// (nothing done) or a path would not fit (the position still moves on).
DWORD CopyNextListedFile(TreeListing* listing, const char* destinationRoot);

// Makes the parent of `path` the working directory (left so afterwards),
// then DeleteDirectoryTree(path). A relative path names the tree below the
// working directory as it was on the call. An empty path deletes nothing (0).
int DeleteTree(const char* path);
// Deletes every file below the directory and every directory that could be
// emptied, then the directory: 1 when it is gone. The first file that
// cannot be deleted stops its directory (the entries after it stay) and so
// every directory above. A directory whose name begins with a dot is never
// entered, so its parent stays. An empty directory path gives 0 at once.
int DeleteDirectoryTree(const char* directory);
// One entry of `directory`, its path built in `buffer` (260 bytes): 1, or
// 0 when it could not be deleted.
int DeleteTreeEntry(const char* directory, FindRecord entry, char* buffer);
