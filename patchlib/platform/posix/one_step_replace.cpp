// The one-step replacement on POSIX. POSIX calls only, through the
// system-call table; every errno becomes a Windows code through the one
// table in errors.cpp.
//
// The new file is made beside the file itself (what a symbolic link names),
// so that the rename stays on one file system, and is open to its owner
// alone until it is given the old file's owner, group, permission bits and
// extended attributes (the ACL among them). Where it cannot be given them,
// or where the old file has other hard links that a rename would part from
// it, the old file is rewritten in place instead: where the file system
// shares blocks the new file's blocks become the old file's (a clone, which
// needs no room of its own), elsewhere its new size is reserved first, so
// that a full disk refuses before a byte changes; the new file keeps the
// complete new contents until the rewrite is done.
//
// The new file stays open from its creation to its move, and every step
// goes through that descriptor: its flush, its owner, mode and attributes;
// its name is read once more, just before the rename, to see that it still
// holds that file. What a file system does with a flush, and how it
// renames, is read from a new file's descriptor when it is made (its
// statfs type, shared by the new files open on its device at once), never
// learnt for a path: another file system may be mounted over a folder
// between two files.
#include "patchlib/platform/one_step_replace.h"
#include "win32_over_posix/internal/kernel.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// The file system a new file lies on, as its descriptor showed it.
struct Volume {
  long type;     // statfs f_type; 0 where unknown
  dev_t device;  // of the new file
};

// A new file of this run, open until its move or its discard.
struct NewFile {
  Volume volume;
  struct stat made;  // its fstat at its creation: device, inode, owner and mode stay
};

// By descriptor.
std::map<int, NewFile> newFiles;

// A device stands for one file system while a new file open on it keeps
// that mounted: its type is asked once for all the new files open there.
Volume VolumeOf(int fd, const struct stat& own) {
  for (const auto& open : newFiles)
    if (open.second.volume.device == own.st_dev && open.second.volume.type != 0)
      return open.second.volume;
  struct statfs info;
  long type = systemCalls.fstatfs(fd, &info) == 0 ? static_cast<long>(info.f_type) : 0;
  return Volume{type, own.st_dev};
}

// Where mount ids are missing a device stands for its file system, which on
// btrfs gives each subvolume a flush of its own.
const unsigned long long kByDevice = 1ull << 63;

// The mount the new file `fd` on `device` is reached through: one flush of
// a mount's file system covers its btrfs subvolumes too, which have a
// device and an f_fsid each. Asked once per device of a batch (`known`).
unsigned long long MountOf(int fd, dev_t device,
                           std::vector<std::pair<dev_t, unsigned long long>>* known) {
  for (const auto& seen : *known)
    if (seen.first == device) return seen.second;
  struct statx info;
  bool listed = statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) == 0 &&
                (info.stx_mask & STATX_MNT_ID);
  unsigned long long mount = listed ? info.stx_mnt_id : kByDevice | device;
  known->push_back({device, mount});
  return mount;
}

// An unknown one where `fd` is no new file of this run.
Volume NewFileVolume(int fd) {
  auto known = newFiles.find(fd);
  return known == newFiles.end() ? Volume{0, dev_t()} : known->second.volume;
}

// How new files reach the disk. A flush of the whole file system writes
// back every file's data on those named here (measured: every file of a
// batch on the device after it, none before); a FUSE mount passes it to no
// daemon, and of others nothing is known. A file system in memory keeps
// nothing across a power loss.
enum class Flush { None, EachFile, Whole };
Flush FlushOn(const Volume& volume) {
  switch (static_cast<unsigned long>(volume.type) & 0xFFFFFFFFul) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
      return Flush::Whole;
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
      return Flush::None;
    default:
      return Flush::EachFile;
  }
}

// The inode flags a user or the system set on a file that its replacement
// keeps: not immutable or append-only, which no replacement could pass.
const int kCarriedFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                          FS_NOATIME_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL |
                          FS_NOCOMP_FL;
const unsigned kCarriedXflags =
    FS_XFLAG_EXTSIZE | FS_XFLAG_COWEXTSIZE | FS_XFLAG_NODEFRAG | FS_XFLAG_FILESTREAM;

// The flags set one at a time where all at once are refused (one may need a
// privilege the runner lacks).
void CarryFlags(int from, int to) {
  int flags = 0, own = 0;
  if (systemCalls.ioctl(from, FS_IOC_GETFLAGS, &flags) != 0) return;
  if (systemCalls.ioctl(to, FS_IOC_GETFLAGS, &own) != 0) return;
  int wanted = (own & ~kCarriedFlags) | (flags & kCarriedFlags);
  if (wanted == own || systemCalls.ioctl(to, FS_IOC_SETFLAGS, &wanted) == 0) return;
  for (unsigned bit = 1; bit != 0; bit <<= 1) {
    int flag = static_cast<int>(bit);
    if (!((wanted ^ own) & flag)) continue;
    int one = own ^ flag;
    if (systemCalls.ioctl(to, FS_IOC_SETFLAGS, &one) == 0) own = one;
  }
}

// Whether files on `volume` may keep more in FS_IOC_FSGETXATTR than their
// inode flags show. Measured on a new file in a folder given every flag and
// hint it takes (Linux 7.3):
//   tmpfs  no: hints and project ids refused; NODUMP, NOATIME inherited
//   btrfs  no: hints and project ids refused; NOCOW inherited
//   ext4   the project id, with the project feature; hints taken and
//          dropped; SYNC, NODUMP, NOATIME, JOURNAL_DATA and more inherited
//   XFS    hints, project id, NODEFRAG, FILESTREAM, inherited with flags
// Every one of them gives a new file flags of its folder's.
bool KeepsExtendedFlags(const Volume& volume) {
  switch (static_cast<unsigned long>(volume.type) & 0xFFFFFFFFul) {
    case TMPFS_MAGIC:
    case BTRFS_SUPER_MAGIC:
      return false;
    default:
      return true;
  }
}

// The project id, and the extent size hints with their flags; without the
// project id where that is refused.
void CarryExtendedFlags(int from, int to) {
  struct fsxattr theirs, own;
  if (systemCalls.ioctl(from, FS_IOC_FSGETXATTR, &theirs) != 0) return;
  if (systemCalls.ioctl(to, FS_IOC_FSGETXATTR, &own) != 0) return;
  struct fsxattr wanted = own;
  wanted.fsx_xflags = (own.fsx_xflags & ~kCarriedXflags) | (theirs.fsx_xflags & kCarriedXflags);
  wanted.fsx_extsize = theirs.fsx_extsize;
  wanted.fsx_cowextsize = theirs.fsx_cowextsize;
  wanted.fsx_projid = theirs.fsx_projid;
  bool same = wanted.fsx_xflags == own.fsx_xflags && wanted.fsx_extsize == own.fsx_extsize &&
              wanted.fsx_cowextsize == own.fsx_cowextsize && wanted.fsx_projid == own.fsx_projid;
  if (same || systemCalls.ioctl(to, FS_IOC_FSSETXATTR, &wanted) == 0) return;
  wanted.fsx_projid = own.fsx_projid;
  systemCalls.ioctl(to, FS_IOC_FSSETXATTR, &wanted);
}

enum class Carried { All, NotAllowed, Failed };

Carried Refused() {
  return errno == EPERM || errno == EACCES || errno == ENOTSUP ? Carried::NotAllowed
                                                               : Carried::Failed;
}

bool StoreName(const char* name, char* place) {
  size_t length = strlen(name);
  if (length >= MAX_PATH) return FailWith(ERROR_FILENAME_EXCED_RANGE);
  memcpy(place, name, length + 1);
  return true;
}

// The bytes of a list or value that `fetch` hands out, asked for its size
// first; a list or value that grows in between fails (ERANGE).
template <typename Fetch>
bool FetchWhole(Fetch fetch, std::vector<char>* bytes) {
  ssize_t size = fetch(nullptr, 0);
  if (size < 0) return false;
  bytes->resize(static_cast<size_t>(size));
  ssize_t got = size == 0 ? 0 : fetch(bytes->data(), bytes->size());
  if (got < 0) return false;
  bytes->resize(static_cast<size_t>(got));
  return true;
}

// Every extended attribute of the held file `from` onto the new file `fd`:
// through the hold, so that a file put at the target's name meanwhile
// lends it none of its own (an ACL that opens it to its maker).
Carried CarryAttributes(int fd, int from) {
  std::vector<char> names, value;
  auto list = [from](char* into, size_t size) { return systemCalls.flistxattr(from, into, size); };
  if (!FetchWhole(list, &names)) return errno == ENOTSUP ? Carried::All : Carried::Failed;
  const char* end = names.data() + names.size();
  for (const char* name = names.data(); name < end; name += strnlen(name, end - name) + 1) {
    auto get = [from, name](char* into, size_t size) {
      return systemCalls.fgetxattr(from, name, into, size);
    };
    if (!FetchWhole(get, &value)) return Carried::Failed;
    if (systemCalls.fsetxattr(fd, name, value.data(), value.size(), 0) != 0) return Refused();
  }
  return Carried::All;
}

// Owner and group first: a change of owner clears the set-id bits that the
// mode then restores. `own` describes the new file, `info` the old one,
// held open as `from`.
Carried CarryIdentity(int fd, int from, const struct stat& own, const struct stat& info) {
  bool sameOwner = own.st_uid == info.st_uid && own.st_gid == info.st_gid;
  if (!sameOwner && systemCalls.fchown(fd, info.st_uid, info.st_gid) != 0) return Refused();
  bool sameMode = (own.st_mode & 07777) == (info.st_mode & 07777);
  if (!sameMode && systemCalls.fchmod(fd, info.st_mode & 07777) != 0) return Refused();
  return CarryAttributes(fd, from);
}

bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether the name `temporary` holds the new file `own` describes: whoever
// may write the folder may have put a file of theirs there.
bool NamesNewFile(const std::string& temporary, const struct stat& own) {
  struct stat named;
  return lstat(temporary.c_str(), &named) == 0 && SameFile(named, own);
}

// A name found holding another file than the new one.
BOOL NotNewFile() {
  errno = EEXIST;
  return FailFromErrno(nullptr);
}

// Removes the new file open as `fd` from `temporary` where that name still
// holds it, and fails with the errno at the call.
BOOL Discard(int fd, const std::string& temporary) {
  int error = errno;
  struct stat own;
  if (systemCalls.fstat(fd, &own) == 0 && NamesNewFile(temporary, own))
    systemCalls.unlink(temporary.c_str());
  errno = error;
  return FailFromErrno(nullptr);
}

// Room for `size` bytes without changing the file's contents: blocks where
// they are missing, and on XFS a copy of its own of every block the file
// shares with a reflink twin. On btrfs every overwrite takes new blocks,
// which a reservation does not give: the free space must hold them all.
bool Reserve(int fd, off_t size, const Volume& volume) {
  if (size == 0) return true;
  if (systemCalls.fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0) return false;
  if (volume.type != BTRFS_SUPER_MAGIC) return true;
  struct statvfs space;
  if (systemCalls.fstatvfs(fd, &space) != 0) return false;
  if (static_cast<unsigned long long>(space.f_bavail) * space.f_frsize >=
      static_cast<unsigned long long>(size))
    return true;
  errno = ENOSPC;
  return false;
}

enum class Cloned { All, Refused, Midway };

// The new file's first `length` bytes made the target's by sharing its
// blocks: refused (nothing changed) where the file system shares none.
Cloned Clone(int source, int target, off_t length) {
  if (length == 0) return Cloned::Refused;
  struct file_clone_range range = {source, 0, static_cast<__u64>(length), 0};
  if (systemCalls.ficlonerange(target, &range) == 0) return Cloned::All;
  switch (errno) {
    case EOPNOTSUPP: case EXDEV: case EINVAL: case ENOTTY: case EPERM: case ETXTBSY: case EBADF:
      return Cloned::Refused;
    default:
      return Cloned::Midway;
  }
}

// The target given the new file's `size` bytes, from `from` on: the bytes
// before it are the target's already.
bool CopyFrom(int source, int target, off_t from, off_t size) {
  off_t copied = 0;
  return systemCalls.lseek(source, from, SEEK_SET) == from &&
         systemCalls.lseek(target, from, SEEK_SET) == from && CopyAll(source, target, &copied) &&
         from + copied == size && systemCalls.ftruncate(target, size) == 0;
}

bool SyncThrough(const std::string& path, int (*sync)(int));

// `source` is the new file, open for reading, its size read here. Its
// folder is flushed first: the new file can be found after a power loss
// that tears the rewrite.
BOOL RewriteInPlace(int source, const std::string& temporary, const std::string& place,
                    const struct stat& info, const Volume& volume) {
  struct stat own, now;
  if (systemCalls.fstat(source, &own) != 0) return Discard(source, temporary);
  int target = OpenWithoutWaiting(place.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0, &now);
  if (target < 0) return Discard(source, temporary);
  // The caller's hold keeps others out; this descriptor needs no lock of its own.
  bool same = SameFile(now, info);
  if (!same) errno = EBUSY;
  if (!same || !SyncThrough(FolderOfPosixPath(temporary), systemCalls.fsync)) {
    int error = errno;
    systemCalls.close(target);
    errno = error;
    return Discard(source, temporary);
  }
  // A clone must end at a block's end unless it reaches the target's end;
  // the few bytes of a shorter file's last block are written.
  off_t size = own.st_size, block = now.st_blksize > 0 ? now.st_blksize : 4096;
  off_t shared = size >= now.st_size ? size : size / block * block;
  Cloned cloned = Clone(source, target, shared);
  if (cloned == Cloned::Refused) shared = 0;
  if (cloned == Cloned::Refused && !Reserve(target, size, volume)) {
    int error = errno;
    systemCalls.close(target);
    errno = error;
    return Discard(source, temporary);
  }
  // From here on the old contents go: the new file stays until they are
  // wholly replaced. The rewritten file is on the disk before its one other
  // copy goes.
  bool done = cloned != Cloned::Midway && CopyFrom(source, target, shared, size) &&
              systemCalls.fsync(target) == 0;
  int error = errno;
  bool closed = systemCalls.close(target) == 0;
  if (done && !closed) error = errno;
  if (!done || !closed) {
    errno = error;
    return FailFromErrno(nullptr);
  }
  if (NamesNewFile(temporary, own)) systemCalls.unlink(temporary.c_str());
  return TRUE;
}

// The descriptor of `held` where it is an open file and the one `info`
// describes, else -1: a name that another program has since put another
// file at is not replaced.
int HeldDescriptor(HANDLE held, const struct stat& info) {
  KernelObject* object = LookUpHandle(held, HandleKind::File);
  if (!object) return -1;
  struct stat own = object->opened;
  bool known = own.st_ino != 0 || systemCalls.fstat(object->fd, &own) == 0;
  return known && SameFile(own, info) ? object->fd : -1;
}

// The new file open as `fd` over the held file. A FUSE mount's daemon
// renames a destination that is still open out of the way first
// (".fuse_hidden..."), then renames: a crash between the two would leave no
// file under the name. There the hold ends just before the rename. Where
// the folder's flush may reach nothing (FUSE: the daemons see none), the
// moved file's own flush after the rename is what makes it durable.
BOOL PutOverHeld(int fd, const std::string& from, const std::string& to, HANDLE* held) {
  auto known = newFiles.find(fd);
  if (known == newFiles.end()) {
    errno = EBADF;
    return Discard(fd, from);
  }
  const struct stat& own = known->second.made;
  struct stat info;
  if (lstat(to.c_str(), &info) != 0) return Discard(fd, from);
  bool writable = S_ISREG(info.st_mode) && !NoWriteBit(info);
  int hold = writable ? HeldDescriptor(*held, info) : -1;
  if (hold < 0) {
    errno = writable ? EBUSY : EACCES;
    return Discard(fd, from);
  }
  Volume volume = known->second.volume;
  Carried carried = info.st_nlink > 1 ? Carried::NotAllowed : CarryIdentity(fd, hold, own, info);
  if (carried == Carried::NotAllowed) return RewriteInPlace(fd, from, to, info, volume);
  if (carried == Carried::Failed) return Discard(fd, from);
  if (volume.type == FUSE_SUPER_MAGIC) {
    CloseHandle(*held);
    *held = INVALID_HANDLE_VALUE;
  }
  // The last look at the name: a file put there since is not moved. One
  // put there between the look and the rename took the target's place,
  // with its own owner and mode: that move is not the run's.
  if (!NamesNewFile(from, own)) return NotNewFile();
  if (systemCalls.rename(from.c_str(), to.c_str()) != 0) return Discard(fd, from);
  if (!NamesNewFile(to, own)) return NotNewFile();
  if (FlushOn(volume) == Flush::EachFile) systemCalls.fsync(fd);
  return TRUE;
}

// Closes the new file's handle, and forgets its file system.
void CloseNewFile(HANDLE file) {
  KernelObject* object = LookUpHandle(file, HandleKind::File);
  if (object) newFiles.erase(object->fd);
  CloseHandle(file);
}

// `sync` on a descriptor of `path`, opened for reading (a folder too, which
// may be reached through a link).
bool SyncThrough(const std::string& path, int (*sync)(int)) {
  int fd = systemCalls.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return false;
  bool synced = sync(fd) == 0;
  int error = errno;
  bool closed = systemCalls.close(fd) == 0;
  if (!synced) errno = error;
  return synced && closed;
}

// Whether `info` is the file whose volume serial number and index
// `information` holds, as the layer's GetFileInformationByHandle gives them.
bool IsFileOf(const struct stat& info, const BY_HANDLE_FILE_INFORMATION& information) {
  ULONGLONG index = static_cast<ULONGLONG>(information.nFileIndexHigh) << 32 |
                    information.nFileIndexLow;
  return static_cast<DWORD>(info.st_dev) == information.dwVolumeSerialNumber &&
         static_cast<ULONGLONG>(info.st_ino) == index;
}

// What ReadOpenFileInformation reads of the file `info` describes, its
// identity left as `information` holds it.
void DescribeKept(const struct stat& info, BY_HANDLE_FILE_INFORMATION* information,
                  FILETIME* changed, DWORD parts) {
  BY_HANDLE_FILE_INFORMATION read = *information;
  DescribeOpenFile(-1, info, false, &read);
  if (!(parts & kReadIdentity)) {
    read.dwVolumeSerialNumber = information->dwVolumeSerialNumber;
    read.nFileIndexHigh = information->nFileIndexHigh;
    read.nFileIndexLow = information->nFileIndexLow;
  }
  if (parts & kReadKeptAttributes)
    read.dwFileAttributes = (NoWriteBit(info) ? FILE_ATTRIBUTE_READONLY : 0) |
                            (S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0);
  *information = read;
  *changed = ToFileTime(info.st_ctim);
}

// The place `name` gives the held file: itself where it is no link and
// names that file, the file a link leads to by the system's own name of it
// (in the form no later call reads).
BOOL PlaceOf(const std::string& name, const char* path, BY_HANDLE_FILE_INFORMATION* information,
             FILETIME* changed, char* place) {
  struct stat info;
  if (lstat(name.c_str(), &info) != 0) return FailFromErrno(name.c_str());
  char resolved[PATH_MAX];
  bool link = S_ISLNK(info.st_mode);
  if (link && !realpath(name.c_str(), resolved)) return FailFromErrno(name.c_str());
  if (link && stat(resolved, &info) != 0) return FailFromErrno(resolved);
  if (!IsFileOf(info, *information)) return FailWith(ERROR_FILE_INVALID);
  DescribeKept(info, information, changed, kReadKeptAttributes);
  return StoreName(link ? (std::string("\\\\?\\") + resolved).c_str() : path, place);
}

// The folder open as `fd` made durable, as one of several a batch placed
// files in: where one flush of its file system writes every folder there,
// that flush, once per mount (`flushed`); elsewhere its own.
bool FlushFolderOf(int fd, std::vector<std::pair<dev_t, unsigned long long>>* mounts,
                   std::vector<unsigned long long>* flushed) {
  struct stat info;
  if (systemCalls.fstat(fd, &info) != 0) return false;
  Volume volume = VolumeOf(fd, info);
  if (FlushOn(volume) != Flush::Whole) return systemCalls.fsync(fd) == 0;
  unsigned long long mount = MountOf(fd, volume.device, mounts);
  for (unsigned long long done : *flushed)
    if (done == mount) return true;
  flushed->push_back(mount);
  return systemCalls.syncfs(fd) == 0;
}

}  // namespace

BOOL FindReplacedFile(const char* path, HANDLE, BY_HANDLE_FILE_INFORMATION* information,
                      FILETIME* changed, char* place) {
  std::string name;
  if (!ToPosixPath(path, &name)) return FALSE;
  return PlaceOf(name, path, information, changed, place);
}

BOOL ReadOpenFileInformation(HANDLE file, BY_HANDLE_FILE_INFORMATION* information,
                             FILETIME* changed, DWORD parts) {
  KernelObject* object = LookUpHandle(file, HandleKind::File);
  if (!object) return FALSE;
  struct stat info = object->opened;
  bool kept = (parts & kReadAsOpened) && info.st_ino != 0;
  if (!kept && systemCalls.fstat(object->fd, &info) != 0) return FailFromErrno(nullptr);
  DescribeKept(info, information, changed, parts);
  return TRUE;
}

BOOL ReplacementReachesEveryName(const char*, HANDLE) { return TRUE; }

namespace {

// Random bytes drawn many names at a time: each byte is handed out once.
struct RandomPool {
  BYTE bytes[256];
  size_t used = sizeof bytes;
} randomPool;

bool RefillRandomPool() {
  size_t done = 0;
  while (done < sizeof randomPool.bytes) {
    ssize_t got = systemCalls.getrandom(randomPool.bytes + done, sizeof randomPool.bytes - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  randomPool.used = 0;
  return true;
}

// What is left of a batch's bytes goes with its flush: none outlives it.
void ForgetRandomPool() {
  memset(randomPool.bytes, 0, sizeof randomPool.bytes);
  randomPool.used = sizeof randomPool.bytes;
}

}  // namespace

BOOL FillRandomBytes(BYTE* bytes, DWORD count) {
  size_t done = 0;
  while (done < count) {
    if (randomPool.used == sizeof randomPool.bytes && !RefillRandomPool())
      return FailFromErrno(nullptr);
    size_t take = std::min<size_t>(count - done, sizeof randomPool.bytes - randomPool.used);
    memcpy(bytes + done, randomPool.bytes + randomPool.used, take);
    memset(randomPool.bytes + randomPool.used, 0, take);
    randomPool.used += take;
    done += take;
  }
  return TRUE;
}

HANDLE CreateReplacementFile(const char* temporary, HANDLE held, DWORD) {
  std::string name;
  if (!ToPosixPath(temporary, &name)) return INVALID_HANDLE_VALUE;
  int flags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
  // What O_EXCL makes is a new regular file, no FIFO that could hold the
  // open up, and open to the runner alone under a name no one knows: it
  // needs no check of its kind and no lock.
  int fd = systemCalls.open(name.c_str(), flags, 0600);
  if (fd < 0) {
    // Someone may have guessed the bytes: the next name takes none of theirs.
    ForgetRandomPool();
    FailFromErrno(name.c_str());
    return INVALID_HANDLE_VALUE;
  }
  struct stat info;
  if (systemCalls.fstat(fd, &info) != 0) {
    FailFromErrno(nullptr);
    systemCalls.close(fd);
    return INVALID_HANDLE_VALUE;
  }
  Volume volume = VolumeOf(fd, info);
  newFiles[fd] = NewFile{volume, info};
  // No copy-on-write can only be set while the file is empty.
  KernelObject* old = LookUpHandle(held, HandleKind::File);
  if (old) CarryFlags(old->fd, fd);
  if (old && KeepsExtendedFlags(volume)) CarryExtendedFlags(old->fd, fd);
  return NewHandle(FileObjectOf(fd, GENERIC_READ | GENERIC_WRITE));
}

void DiscardReplacementFile(HANDLE file, const char* temporary) {
  KernelObject* object = LookUpHandle(file, HandleKind::File);
  std::string name;
  if (object && ToPosixPath(temporary, &name)) Discard(object->fd, name);
  CloseNewFile(file);
}

BOOL PutReplacementInPlace(HANDLE file, const char* temporary, const char* place, HANDLE held) {
  std::string from, to;
  KernelObject* object = LookUpHandle(file, HandleKind::File);
  BOOL put = object && ToPosixPath(temporary, &from) && ToPosixPath(place, &to) &&
             PutOverHeld(object->fd, from, to, &held);
  // The hold ends only once the new contents are in place: a program that
  // waited for the file opens the new one.
  DWORD error = GetLastError();
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  CloseNewFile(file);
  SetLastError(error);
  return put;
}

// One flush of a file system, where it writes every file on it, is far
// cheaper than one per file when there are many; one file is cheaper
// flushed alone.
BOOL FlushReplacementFiles(const HANDLE* files, DWORD count) {
  ForgetRandomPool();
  std::vector<std::pair<dev_t, unsigned long long>> mounts;
  std::vector<unsigned long long> flushed;
  for (DWORD i = 0; i < count; ++i) {
    KernelObject* object = LookUpHandle(files[i], HandleKind::File);
    if (!object) return FALSE;
    Volume volume = NewFileVolume(object->fd);
    Flush flush = FlushOn(volume);
    if (flush == Flush::None) continue;
    if (flush == Flush::EachFile || count == 1) {
      if (systemCalls.fsync(object->fd) != 0) return FailFromErrno(nullptr);
      continue;
    }
    unsigned long long mount = MountOf(object->fd, volume.device, &mounts);
    bool done = false;
    for (unsigned long long one : flushed) done = done || one == mount;
    if (done) continue;
    if (systemCalls.syncfs(object->fd) != 0) return FailFromErrno(nullptr);
    flushed.push_back(mount);
  }
  return TRUE;
}

BOOL FlushPlacedFolders(const char* const* places, DWORD count) {
  std::vector<std::string> folders;
  for (DWORD i = 0; i < count; ++i) {
    std::string name;
    if (!ToPosixPath(places[i], &name)) return FALSE;
    std::string folder = FolderOfPosixPath(name);
    bool known = false;
    for (const std::string& done : folders) known = known || done == folder;
    if (!known) folders.push_back(folder);
  }
  if (folders.size() == 1)
    return SyncThrough(folders[0], systemCalls.fsync) ? TRUE : FailFromErrno(folders[0].c_str());
  std::vector<std::pair<dev_t, unsigned long long>> mounts;
  std::vector<unsigned long long> flushed;
  for (const std::string& folder : folders) {
    int fd = systemCalls.open(folder.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return FailFromErrno(folder.c_str());
    bool done = FlushFolderOf(fd, &mounts, &flushed);
    int error = errno;
    systemCalls.close(fd);
    errno = error;
    if (!done) return FailFromErrno(folder.c_str());
  }
  return TRUE;
}
