// What the POSIX layer's own files share; no system file includes this.
// Grouped by the source file that provides it.
#pragma once

#include "win32_over_posix/internal/system_calls.h"
#include "win32_over_posix/types.h"

#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// System types the calls below take.
struct timespec;
struct _FILETIME;
struct _BY_HANDLE_FILE_INFORMATION;

namespace win32_over_posix {

// errors.cpp. A call's own reading of one errno, where its Windows
// counterpart reports that errno differently from the table.
struct ErrnoReading {
  int error;
  DWORD code;
};

// The Win32 code for errno `error` after a call on the POSIX path `path`
// (null when the call named none): the call's own readings first, then the
// table. ENOENT becomes a missing file when the parent directory exists and
// a missing path otherwise.
DWORD PosixErrorToWin32(int error, const char* path, std::initializer_list<ErrnoReading> own = {});
// Sets the last error from errno and returns FALSE, for one-line failures.
BOOL FailFromErrno(const char* path, std::initializer_list<ErrnoReading> own = {});
// Sets the last error to `code` and returns FALSE.
BOOL FailWith(DWORD code);

// path_names.cpp. A Windows path as the POSIX system names it, read as
// path_names.cpp says (trailing dots and blanks kept): the one drive C: is
// the root, '/' separates.
// A relative name stays relative unless its '..' climb above the working
// directory. False (last error set) for a null or empty name, one on
// another drive (ERROR_PATH_NOT_FOUND), or a component with a character
// Windows refuses (ERROR_INVALID_NAME).
bool ToPosixPath(const char* windowsPath, std::string* posixPath);
// No name at all: null, empty or blanks alone.
bool IsBlankName(const char* windowsPath);
// The same for a search pattern: its last component may hold wildcards.
bool ToPosixPattern(const char* windowsPattern, std::string* posixPath);
// The same, always made full.
bool ToFullPosixPath(const char* windowsPath, std::string* posixPath);
// A symbolic link's target, which the link keeps as text and reads from its
// own folder: only the drive and the separators change.
bool ToPosixLinkTarget(const char* windowsPath, std::string* posixPath);

// The folder a POSIX path names its file in: "." for a bare name, "/" at
// the root.
std::string FolderOfPosixPath(const std::string& path);

// The working directory's full POSIX path: the one SetCurrentDirectoryA last
// made it, while that still leads there, else the system's own.
bool WorkingDirectory(std::string* path);
void RememberWorkingDirectory(const std::string& fullPath);

// files.cpp.
// Opens without ever waiting (a FIFO or device would block a plain open),
// then refuses what is neither a regular file nor a directory (-1, errno
// EACCES); a regular file is then an ordinary blocking descriptor. `info`
// receives the opened file's fstat.
int OpenWithoutWaiting(const char* posixPath, int flags, mode_t mode, struct stat* info);
// Copies from `from`'s position to its end onto `to` at its position: false
// on the first failed read or write (errno set). `copied` counts the bytes
// written.
bool CopyAll(int from, int to, off_t* copied);

// find.cpp. A POSIX time as Windows counts it: 100-nanosecond ticks since
// 1601.
struct _FILETIME ToFileTime(const struct timespec& when);
struct timespec FromFileTime(const struct _FILETIME& time);

// attributes.cpp. Read-only: no write permission bit at all, which binds
// root too.
bool NoWriteBit(const struct stat& info);
// The Win32 attribute bits of the entry at `posixPath`,
// whose lstat is `info`.
DWORD AttributesOf(const char* posixPath, const struct stat& info);
// Gives the file `fd` has just made, whose fstat is `info`, the hidden,
// system and read-only bits of `attributes`; the others it has already.
// Where the file system keeps no extended attributes, hidden and system
// are not kept.
void GiveNewFileAttributes(int fd, const struct stat& info, DWORD attributes);
// The same for the open file `fd`, whose fstat is `info`.
DWORD AttributesOfOpenFile(int fd, const struct stat& info);

// file_identity.cpp. What GetFileInformationByHandle tells of the open file
// `fd`, whose fstat is `info`; its attributes only where asked (they cost a
// look of their own).
void DescribeOpenFile(int fd, const struct stat& info, bool attributes,
                      struct _BY_HANDLE_FILE_INFORMATION* information);

// handles.cpp. Kernel objects behind a HANDLE.
enum class HandleKind { File, Process, Mutex };
struct KernelObject {
  HandleKind kind;
  int fd;       // File; Mutex: its lock file, or -1 unnamed
  pid_t pid;    // Process
  bool exited;  // Process
  int status;   // Process, once exited
  DWORD access;               // File: the specific rights granted
  std::string deleteOnClose;  // File: the POSIX name its last close deletes
  // File: as CreateFileA found it, its share taken, before any truncation
  // (st_ino 0 where unknown). Its device and inode stay for its life.
  struct stat opened;
};

// The object of an open file that may do `access`, of a started process,
// of a mutex (its lock file, or -1).
KernelObject FileObjectOf(int fd, DWORD access);
KernelObject ProcessObjectOf(pid_t pid);
KernelObject MutexObjectOf(int fd);
HANDLE NewHandle(const KernelObject& object);
// The object behind a live handle of that kind, or null (last error set).
KernelObject* LookUpHandle(HANDLE handle, HandleKind kind);
// Every live handle's object of that kind.
std::vector<KernelObject*> LiveHandles(HandleKind kind);
void ForgetHandle(HANDLE handle);

// share_modes.cpp. The specific rights that `access` stands for: each
// generic right its FILE_GENERIC_ set, GENERIC_ALL and MAXIMUM_ALLOWED
// FILE_ALL_ACCESS.
DWORD GrantedRights(DWORD access);
// The share of a new open `fd`: the data access of its rights (reading,
// writing, deletion) against every other open's share mode and theirs
// against its `shareMode`. ERROR_SUCCESS, else why not (a sharing
// violation); the share goes with the open file description.
DWORD TakeShare(int fd, DWORD access, DWORD shareMode);
// Whether any other open, with data access or without, holds the file now.
bool IsHeldElsewhere(const char* posixPath);
// DELETE access, sharing everything, to the entry at `posixPath` (whose
// lstat is `info`) while it is deleted or renamed, as Windows opens it for
// that: ERROR_SUCCESS and the descriptor for DropDeleteAccess in `fd` (-1
// when the entry cannot be opened to look), else why not. The process's
// working directory is held by the process, sharing no deletion.
DWORD TakeDeleteAccess(const char* posixPath, const struct stat& info, int* fd);
// Ends it; errno is kept.
void DropDeleteAccess(int fd);

}  // namespace win32_over_posix

// The layer's own files name its internals unqualified.
using namespace win32_over_posix;
