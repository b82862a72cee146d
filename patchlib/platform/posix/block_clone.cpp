// Block sharing on POSIX: FICLONERANGE, through the system-call table, on
// the file systems known to share blocks (btrfs, and XFS made with
// reflink; an XFS without it refuses, and the caller copies).
#include "patchlib/platform/block_clone.h"
#include "win32_over_posix/internal/kernel.h"

#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

const long kBtrfsMagic = 0x9123683E;
const long kXfsMagic = 0x58465342;

int FileDescriptor(HANDLE handle) {
  KernelObject* object = LookUpHandle(handle, HandleKind::File);
  return object ? object->fd : -1;
}

}  // namespace

DWORD CloneBlockSize(HANDLE source, HANDLE destination) {
  int from = FileDescriptor(source), to = FileDescriptor(destination);
  struct stat fromInfo, toInfo;
  struct statfs system;
  if (from < 0 || to < 0 || systemCalls.fstat(from, &fromInfo) != 0 ||
      systemCalls.fstat(to, &toInfo) != 0 || fromInfo.st_dev != toInfo.st_dev ||
      systemCalls.fstatfs(from, &system) != 0)
    return 0;
  bool shares = system.f_type == kBtrfsMagic || system.f_type == kXfsMagic;
  long size = system.f_bsize;
  bool power = size > 0 && size <= (1l << 20) && (size & (size - 1)) == 0;
  return shares && power ? static_cast<DWORD>(size) : 0;
}

BOOL CloneFileRange(HANDLE source, ULONGLONG start, HANDLE destination, ULONGLONG at,
                    ULONGLONG length) {
  int from = FileDescriptor(source), to = FileDescriptor(destination);
  if (from < 0 || to < 0) return FALSE;
  struct file_clone_range range = {from, start, length, at};
  return systemCalls.ficlonerange(to, &range) == 0 ? TRUE : FailFromErrno(nullptr);
}
