// The floor for the patch benchmark: a plain program that does what the
// patch run does on the benchmark's Listings (NAME(NUMBER): TEXT lines with
// CR LF, names relative to the Listing, numbers within their files) and no
// more: it gathers each file's edits in Listing order, applies them in
// memory, writes each file once in place and each log once. No exclusive
// opens, no one-step replacement, no checks. Its targets, ResultLog and
// TraceFile must match the tool's byte for byte.
//
// With --durable it then makes the flushes the tool makes: for each 64
// files written (fewer where they held 64 MiB) one flush of their file system (one file's own flush for a
// batch of one) and one of each of their folders, and at the end each log
// and its folder.
//
//   floor_patch [--durable] TRACEFILE LISTING
#include "bench_listing.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

namespace {

// As the tool's batches: 64 files, or fewer once they held 64 MiB.
const size_t kBatch = 64;
const size_t kBatchBytes = 64u << 20;

// Unbuffered, so that the bytes go to the file in one write.
void WriteAll(const std::string& path, const std::string& bytes, const char* mode) {
  FILE* file = fopen(path.c_str(), mode);
  if (!file) return;
  setvbuf(file, nullptr, _IONBF, 0);
  if (fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) perror(path.c_str());
  fclose(file);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// `sync` through a descriptor of `path` (a folder too).
void SyncThrough(const std::string& path, int (*sync)(int)) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || sync(fd) != 0) perror(path.c_str());
  if (fd >= 0) close(fd);
}

// The tool's flushes for a batch of written files.
void FlushBatch(const std::vector<std::string>& batch) {
  if (batch.empty()) return;
  SyncThrough(batch[0], batch.size() == 1 ? fsync : syncfs);
  std::set<std::string> folders;
  for (const std::string& path : batch) folders.insert(FolderOf(path));
  for (const std::string& folder : folders) SyncThrough(folder, fsync);
}

// The file with each edit's line replaced, later edits winning.
// It returns its size as read, as the tool counts a batch's bytes.
size_t ApplyEdits(const std::string& path, const std::vector<Edit>& edits) {
  std::string source;
  if (!ReadAll(path, &source)) return 0;
  std::vector<size_t> starts(1, 0);
  for (size_t at = source.find('\n'); at != std::string::npos; at = source.find('\n', at + 1))
    starts.push_back(at + 1);
  std::vector<const std::string*> replaced(starts.size(), nullptr);
  for (const Edit& edit : edits)
    if (edit.line < starts.size()) replaced[edit.line - 1] = &edit.text;
  std::string output;
  output.reserve(source.size() + 4096);
  for (size_t line = 0; line + 1 < starts.size(); ++line) {
    if (replaced[line])
      output += *replaced[line];
    else
      output.append(source, starts[line], starts[line + 1] - starts[line]);
  }
  output.append(source, starts.back(), std::string::npos);
  WriteAll(path, output, "wb");
  return source.size();
}

}  // namespace

int main(int argc, char** argv) {
  bool durable = argc == 4 && strcmp(argv[1], "--durable") == 0;
  if (argc != 3 && !durable) {
    fprintf(stderr, "usage: floor_patch [--durable] TRACEFILE LISTING\n");
    return 2;
  }
  const char* tracePath = argv[argc - 2];
  BenchListing listing;
  if (!ReadBenchListing(argv[argc - 1], &listing)) return 1;
  std::vector<std::string> batch;
  size_t batchBytes = 0;
  for (const std::string& name : listing.names) {
    batchBytes += ApplyEdits(listing.directory + name, listing.edits[name]);
    batch.push_back(listing.directory + name);
    bool full = batch.size() == kBatch || batchBytes >= kBatchBytes;
    if (durable && full) FlushBatch(batch);
    if (!full) continue;
    batch.clear();
    batchBytes = 0;
  }
  if (durable) FlushBatch(batch);
  WriteAll(listing.resultLogPath, listing.resultLog, "ab");
  WriteAll(tracePath, listing.trace, "ab");
  if (durable) {
    for (const std::string& log : {listing.resultLogPath, std::string(tracePath)}) {
      SyncThrough(log, fsync);
      SyncThrough(FolderOf(log), fsync);
    }
  }
  return 0;
}
