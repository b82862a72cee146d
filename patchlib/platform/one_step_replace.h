// Replacing an existing file's contents in one step: a new file, written in
// full, takes the old one's place. Where that place is, and what of the old
// file the new one keeps, is the platform's: on POSIX a symbolic link keeps
// naming its file, and the file keeps its owner, group, permission bits,
// ACL and extended attributes, and its other hard links.
#pragma once

#include "patchlib/platform/platform.h"

// The file that replacing `path` changes, into `place` (MAX_PATH bytes):
// `path` itself, or on POSIX the file its symbolic links lead to, so that
// the new file can be made on that file's own file system (in the verbatim
// form "\\?\/...", which no later call reads again). `path` was read to
// reach the file held open as `held`, whose volume serial number and index
// `information` holds (as GetFileInformationByHandle gives them): FALSE
// when it reaches another file now (ERROR_FILE_INVALID; on POSIX any
// program may have put one there), none, or the name does not fit; TRUE
// with the rest of `information` and `changed` as ReadOpenFileInformation
// reads them with kReadKeptAttributes, now (on POSIX from the same look at
// the name). Windows keeps a held file's names, and the folders on their
// way, as they are.
BOOL FindReplacedFile(const char* path, HANDLE held, BY_HANDLE_FILE_INFORMATION* information,
                      FILETIME* changed, char* place);

// What ReadOpenFileInformation reads beside the size, last-write time and
// link count.
const DWORD kReadIdentity = 1;  // the volume serial number and index
// The attributes a replacement refuses (read-only, directory) or keeps
// (hidden, system, archive); on POSIX the kept ones travel with the file's
// extended attributes and are not read.
const DWORD kReadKeptAttributes = 2;
// All of it as CreateFileA found the file, once its share was taken, where
// the platform kept that (POSIX: then no look of its own); else now.
const DWORD kReadAsOpened = 4;
// The open file's size, times and link count into `information`, its change
// time (the system's own, which every change moves) into `changed`, and the
// `parts` asked, as GetFileInformationByHandle gives them; what is not
// asked stays as it was. POSIX: one look at the file. Windows looks the
// volume up apart, which Wine does by asking its mount manager, another
// process, each time: a stamp read again needs no identity.
BOOL ReadOpenFileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION* information,
                             FILETIME* changed, DWORD parts);

// Whether replacing `path`, held open as `held`, changes the file for every
// name that reaches it. POSIX: always (a link is followed to its file, a
// file of several hard links is rewritten in place). Windows: only when
// the file has this one name and `path` is no link: the move puts the new
// file under `path` alone and leaves the file its other names reach.
BOOL ReplacementReachesEveryName(const char* path, HANDLE held);

// Unpredictable bytes, for names of new files that no one can plant
// beforehand: FALSE when the system has none to give.
BOOL FillRandomBytes(BYTE* bytes, DWORD count);

// Creates the new file `temporary`, which must not exist yet, open for
// writing without sharing, to replace the file held open as `held`. The
// handle stays open until PutReplacementInPlace or DiscardReplacementFile
// takes it: the new file is that handle's file, whatever its name comes to
// hold meanwhile. On POSIX only the running user may use it from its
// creation on, which is never more than the old file grants, and it has
// the old file's inode flags and XFS attributes where the runner may set
// them (no copy-on-write takes only while a file is empty); `attributes`
// (hidden, system, archive) come with the old file's extended attributes.
// On Windows it has `attributes` and the old file's access list (DACL), as
// ReplaceFile keeps it, where that can be read, else its folder's.
// INVALID_HANDLE_VALUE when it cannot be made (ERROR_FILE_EXISTS:
// the name is taken).
HANDLE CreateReplacementFile(const char* temporary, HANDLE held, DWORD attributes);

// Makes the contents of the `count` new files, written in full, durable
// through their handles, so that none can take its file's place before
// its contents are on the disk. POSIX: what the file system each lies on
// now needs: one file by its own flush, several by one flush of each file
// system where that writes every file of it (ext4, XFS, btrfs, f2fs), each
// by its own flush elsewhere (FUSE, network and unknown file systems),
// none on a file system in memory; Windows: each file's own flush.
BOOL FlushReplacementFiles(const HANDLE* files, DWORD count);

// After the moves: makes each folder that now holds one of the `count`
// files durable, once, so that the move survives a power loss (on POSIX,
// where several folders lie on a file system whose one flush writes every
// folder, by that flush). Windows
// moves through to the disk at once (MOVEFILE_WRITE_THROUGH), so there it
// has nothing left to do.
BOOL FlushPlacedFolders(const char* const* places, DWORD count);

// Closes the new file `file` and removes it from `temporary`, where that
// name still holds it; a file someone else put at the name stays.
void DiscardReplacementFile(HANDLE file, const char* temporary);

// Puts the new file `file`, written in full, named `temporary`, in the
// place of the existing file `place`, which the caller holds open without
// sharing as `held`; this call takes both handles and closes them. `held`
// closes on POSIX once the new contents are in place (on a FUSE mount just
// before the rename, which its daemon makes in two steps over a file that
// is open), on Windows just before the move, which the system refuses for
// a file that is open. On POSIX `file` is given the old file's owner, mode
// and attributes through its handle, and is moved only while `temporary`
// still names it; where the file system's folder flush may reach nothing
// (FUSE, unknown), the moved file is flushed once more, which its daemon
// sees. TRUE: `place` holds the new contents and `temporary` is gone.
// FALSE: `place` is as it was and `temporary` is gone too (also when
// `place` no longer names the held file), or holds what someone else put
// there; or `place` holds what someone else put at `temporary` just before
// the move (POSIX, where they may write the folder); or, only where `place` had to be rewritten in place (on POSIX:
// several hard links, or an owner or group the new file cannot be given)
// and that failed midway, `place` is part-written and `temporary` stays,
// the one complete copy of the new contents.
BOOL PutReplacementInPlace(HANDLE file, const char* temporary, const char* place, HANDLE held);
