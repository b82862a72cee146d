// Drives the tree operations for the benchmark script:
//   tree_bench copy SOURCE DESTINATION   ListTree, then CopyNextListedFile
//   tree_bench delete DIRECTORY          DeleteTree
// Prints the files copied or the deletion's result; exit 1 on failure.
#include "patchlib/files/directory_tree.h"

#include <stdio.h>
#include <string.h>

namespace {

int Copy(const char* source, const char* destination) {
  TreeListing listing{};
  if (ListTree(&listing, source) != 0) return 1;
  LONG copied = 0;
  for (LONG i = 0; i < listing.fileCount; ++i)
    if (CopyNextListedFile(&listing, destination)) ++copied;
  BlockFree(&listing.names);
  printf("copied %ld of %ld files, %lu bytes\n", static_cast<long>(copied),
         static_cast<long>(listing.fileCount), static_cast<unsigned long>(listing.totalSize));
  return copied == listing.fileCount ? 0 : 1;
}

int Delete(const char* directory) {
  int result = DeleteTree(directory);
  printf("deleted: %d\n", result);
  return result == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "copy") == 0) return Copy(argv[2], argv[3]);
  if (argc == 3 && strcmp(argv[1], "delete") == 0) return Delete(argv[2]);
  fprintf(stderr, "usage: tree_bench copy SOURCE DESTINATION | tree_bench delete DIRECTORY\n");
  return 2;
}
