#include "patchlib/files/directory_tree.h"

#include "patchlib/files/file_copy.h"
#include "patchlib/files/file_io.h"
#include "patchlib/files/path_parts.h"

#include <string.h>

namespace {

bool IsDirectory(const FindRecord& entry) { return entry.attributes & FILE_ATTRIBUTE_DIRECTORY; }
bool IsLink(const FindRecord& entry) { return entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT; }

// Stores one file's relative name, then counts it; 0 (nothing changed)
// when it does not fit the block.
int CountFile(TreeListing* listing, const char* fullPath, DWORD size, int store) {
  // Bounded even for a directory handed in from outside the base.
  size_t skip = strnlen(fullPath, static_cast<size_t>(listing->basePathLength));
  const char* relative = fullPath + skip;
  DWORD length = static_cast<DWORD>(strlen(relative)) + 1;
  DWORD offset = static_cast<DWORD>(listing->namesOffset);
  if (store) {
    DWORD room = BlockSize(listing->names);
    if (offset > room || length > room - offset) return 0;
    memcpy(listing->names.data + offset, relative, length);
  }
  listing->namesOffset += static_cast<LONG>(length);
  listing->totalSize += size;
  listing->fileCount += 1;
  return 1;
}

// The name at the read position, or null when the position stands on the
// zero tail or at the end of the block or no NUL ends the name there.
const char* NextListedName(const TreeListing& listing) {
  if (!listing.names.inUse || listing.namesOffset < 0) return nullptr;
  DWORD size = BlockSize(listing.names), offset = static_cast<DWORD>(listing.namesOffset);
  if (offset >= size) return nullptr;
  const char* name = reinterpret_cast<const char*>(listing.names.data) + offset;
  if (name[0] == '\0' || !memchr(name, '\0', size - offset)) return nullptr;
  return name;
}

// Where the last backslash of `text` at position 1 or beyond stands (a
// separator, not the second byte of a double-byte character); 0 for none.
size_t LastSeparator(const char* text) {
  size_t last = 0;
  for (size_t i = 0; text[i]; i = NextCharacter(text, i))
    if (text[i] == '\\' && i >= 1) last = i;
  return last;
}

// The directory part of `path` less its last backslash: the parent of the
// directory that `path` names. A trailing backslash is dropped first, for
// C:\a\target\ names the target too: made the working directory, the target
// itself could not be removed.
void ParentDirectory(const char* path, char* parent) {
  char named[MAX_PATH], drive[_MAX_DRIVE], directory[_MAX_DIR];
  parent[0] = '\0';
  if (!JoinPathText(named, path, "", "")) return;
  size_t last = LastSeparator(named);
  if (last && named[last + 1] == '\0') named[last] = '\0';
  if (!SplitPath(named, drive, directory, nullptr, nullptr)) return;
  if (!MakePath(parent, drive, directory, nullptr, nullptr)) return;
  last = LastSeparator(parent);
  if (last) parent[last] = '\0';
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A relative path is made full from the working directory as it is, before
// the deletion moves to the parent: from there it would name another tree.
// 0 when the result would exceed 259 bytes.
int FullTreePath(const char* path, char* full) {
  if (IsSeparator(path[0]) || (path[0] && path[1] == ':')) return JoinPathText(full, path, "", "");
  char here[MAX_PATH];
  DWORD length = GetCurrentDirectoryA(sizeof here, here);
  if (length == 0 || length >= sizeof here) return 0;
  return JoinPathText(full, here, IsSeparator(*LastCharacter(here)) ? "" : "\\", path);
}

}  // namespace

void InitTreeListing(TreeListing* listing, const char* base) {
  if (!JoinPathText(listing->basePath, base, "", "")) listing->basePath[0] = '\0';
  listing->basePathLength = static_cast<LONG>(strlen(listing->basePath));
  listing->namesOffset = 0;
  listing->fileCount = 0;
  listing->directoryCount = 0;
  listing->totalSize = 0;
  memcpy(listing->pattern, "*.*", 4);
}

int CountTree(TreeListing* listing, const char* base) {
  if (!base) return kTreeNoBase;
  InitTreeListing(listing, base);
  return WalkTree(listing, base, 0) ? kTreeDone : kTreeWalkFailed;
}

int ListTree(TreeListing* listing, const char* base) {
  if (!base) return kTreeNoBase;
  if (CountTree(listing, base) != kTreeDone) return kTreeCountFailed;
  if (!BlockAlloc(&listing->names, GMEM_ZEROINIT, static_cast<DWORD>(listing->namesOffset)))
    return kTreeWalkFailed;
  InitTreeListing(listing, base);
  if (!WalkTree(listing, base, 1)) return kTreeWalkFailed;
  listing->namesOffset = 0;
  return kTreeDone;
}

int WalkTree(TreeListing* listing, const char* directory, int store) {
  char pattern[MAX_PATH];
  if (!JoinPathText(pattern, directory, "\\", listing->pattern)) return 0;
  HANDLE search;
  FindRecord entry;
  if (!FindFirst(pattern, &search, &entry)) return 0;
  int result = 1;
  do {
    result = VisitTreeEntry(listing, directory, entry, store);
  } while (result && FindNext(search, &entry));
  FindEnd(search);
  return result;
}

int VisitTreeEntry(TreeListing* listing, const char* directory, FindRecord entry, int store) {
  // Dot names (the dot entries among them) and links to directories are
  // skipped; so is an entry whose path would not fit.
  if (entry.name[0] == '.' || (IsDirectory(entry) && IsLink(entry))) return 1;
  char fullPath[MAX_PATH];
  if (!JoinPathText(fullPath, directory, "\\", entry.name)) return 1;
  if (!IsDirectory(entry)) return CountFile(listing, fullPath, entry.sizeLow, store);
  WalkTree(listing, fullPath, store);
  listing->directoryCount += 1;
  return 1;
}

DWORD CopyNextListedFile(TreeListing* listing, const char* destinationRoot) {
  const char* relative = NextListedName(*listing);
  if (!relative) return 0;
  listing->namesOffset += static_cast<LONG>(strlen(relative)) + 1;
  char source[MAX_PATH], destination[MAX_PATH];
  if (!JoinPathText(source, listing->basePath, relative, "")) return 0;
  if (!JoinPathText(destination, destinationRoot, relative, "")) return 0;
  DWORD copied = CopyFileToPath(source, destination);
  if (copied) return copied;
  MakeDirectories(destination);
  return CopyFileToPath(source, destination);
}

int DeleteTree(const char* path) {
  char full[MAX_PATH], parent[MAX_PATH];
  if (!path[0] || !FullTreePath(path, full)) return 0;
  ParentDirectory(full, parent);
  SetWorkingDirectory(parent);
  return DeleteDirectoryTree(full);
}

int DeleteDirectoryTree(const char* directory) {
  char pattern[MAX_PATH], buffer[MAX_PATH];
  // An empty directory would make the pattern \*.*, the whole drive.
  if (!directory[0] || !JoinPathText(pattern, directory, "\\*.*", "")) return 0;
  HANDLE search;
  FindRecord entry;
  if (!FindFirst(pattern, &search, &entry)) return 0;
  int emptied = 1;
  do {
    emptied = DeleteTreeEntry(directory, entry, buffer);
  } while (emptied && FindNext(search, &entry));
  // The search is ended before the removal, which an open search could hold up.
  FindEnd(search);
  return emptied && RemoveDirectoryByName(directory);
}

int DeleteTreeEntry(const char* directory, FindRecord entry, char* buffer) {
  bool isDirectory = IsDirectory(entry);
  if (isDirectory && entry.name[0] == '.') return 1;
  if (!JoinPathText(buffer, directory, "\\", entry.name)) return 0;
  // A link goes itself, never what it leads to.
  if (isDirectory && IsLink(entry)) return RemoveDirectoryByName(buffer) != 0;
  if (isDirectory) {
    DeleteDirectoryTree(buffer);
    return 1;
  }
  return DeleteFileByName(buffer) != 0;
}
