// The least a safe rewrite of the benchmark's targets must do, to measure
// the tool against: for each file the Listing names, its edits gathered;
// the file read a slice at a time as far as its last edited line, to find
// the lines; a new file made beside it from the unchanged ranges and the
// texts, whole blocks shared with FICLONERANGE where the file system lets
// them be and the offsets agree (--no-clone: never), the rest written;
// flushed, renamed into place, its folder flushed; then the ResultLog and
// the TraceFile appended and flushed with their folders. No exclusive
// opens, no stamps, no attributes kept. Its targets and logs must match
// the tool's byte for byte. The Listing is the benchmark's: NAME(NUMBER):
// TEXT with CR LF, numbers within their files, one-line texts. With
// --batched the files take the tool's flushes instead: their new files
// flushed together by the batch (one flush of the file system), renamed,
// and then their folders (one flush of the file system for several).
//
//   safe_rewrite [--no-clone | --batched] TRACEFILE LISTING
#include "bench_listing.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const size_t kSlice = 1u << 20;
// --batched: as the tool's batches, 64 files, or fewer once they held 64 MiB.
const size_t kBatch = 64;
const off_t kBatchBytes = 64 << 20;

bool WriteAllAt(int fd, const char* bytes, size_t length, off_t at) {
  while (length > 0) {
    ssize_t done = pwrite(fd, bytes, length, at);
    if (done <= 0) return false;
    bytes += done;
    length -= static_cast<size_t>(done);
    at += done;
  }
  return true;
}

// The new file, written in order; a kept range of the old file waits as a
// span while it grows, and is then shared or copied.
struct Output {
  int from, to;
  off_t size;     // of the old file
  off_t length;   // of the new one so far, the waiting span's too
  off_t block;    // 0: nothing is shared
  off_t spanFrom, spanLength;
  char* buffer;  // kSlice bytes
};

bool Copy(Output* out, off_t from, off_t length, off_t at) {
  while (length > 0) {
    size_t piece = static_cast<size_t>(std::min<off_t>(length, kSlice));
    ssize_t got = pread(out->from, out->buffer, piece, from);
    if (got <= 0 || !WriteAllAt(out->to, out->buffer, static_cast<size_t>(got), at))
      return false;
    from += got;
    at += got;
    length -= got;
  }
  return true;
}

bool PutSpan(Output* out) {
  off_t from = out->spanFrom, length = out->spanLength, at = out->length - length;
  out->spanLength = 0;
  if (length == 0) return true;
  if (!out->block) return Copy(out, from, length, at);
  off_t head = std::min<off_t>((out->block - from % out->block) % out->block, length);
  off_t rest = length - head;
  off_t whole = from + length == out->size ? rest : rest - rest % out->block;
  if (!Copy(out, from, head, at)) return false;
  from += head;
  at += head;
  if (whole > 0) {
    struct file_clone_range range = {out->from, static_cast<__u64>(from),
                                     static_cast<__u64>(whole), static_cast<__u64>(at)};
    if (ioctl(out->to, FICLONERANGE, &range) == 0) {
      from += whole;
      at += whole;
      rest -= whole;
    } else {
      out->block = 0;
    }
  }
  return Copy(out, from, rest, at);
}

bool AddText(Output* out, const std::string& text) {
  if (!PutSpan(out)) return false;
  bool written = WriteAllAt(out->to, text.data(), text.size(), out->length);
  out->length += static_cast<off_t>(text.size());
  return written;
}

// Bytes of the old file from `from` on, in `bytes` (null: not read).
bool AddKept(Output* out, off_t from, const char* bytes, off_t length) {
  if (length == 0) return true;
  bool joins = out->spanLength && from == out->spanFrom + out->spanLength;
  bool aligned = out->block && from % out->block == out->length % out->block;
  if (!joins && !PutSpan(out)) return false;
  if (joins || aligned) {
    if (!joins) out->spanFrom = from;
    out->spanLength += length;
    out->length += length;
    return true;
  }
  off_t at = out->length;
  out->length += length;
  return bytes ? WriteAllAt(out->to, bytes, static_cast<size_t>(length), at)
               : Copy(out, from, length, at);
}

bool PutInPlace(const std::vector<std::string>& paths);

// The edits (sorted by line, the last of a line winning) on `path`, the old
// file's size in `size`; `batched`: its new file left beside it, unflushed.
// Kept for every file: fresh megabytes for each of many small files would
// cost more than their rewrite.
std::vector<char> copyBuffer(kSlice), slice(kSlice);

bool Rewrite(const std::string& path, std::vector<Edit>* edits, bool clone, bool batched,
             off_t* size) {
  std::stable_sort(edits->begin(), edits->end(),
                   [](const Edit& a, const Edit& b) { return a.line < b.line; });
  int from = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  struct statfs system;
  if (from < 0 || fstat(from, &info) != 0 || fstatfs(from, &system) != 0) return false;
  std::string temporary = path + ".safe.tmp";
  int to = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (to < 0) return false;
  Output out = {from, to, info.st_size, 0, clone ? static_cast<off_t>(system.f_bsize) : 0, 0, 0,
                copyBuffer.data()};
  off_t windowStart = 0, windowLength = 0, at = 0, kept = 0;
  auto inWindow = [&](off_t offset) { return slice.data() + (offset - windowStart); };
  auto lineFeed = [&]() {
    return static_cast<const char*>(memchr(inWindow(at), '\n', windowStart + windowLength - at));
  };
  // The slice from `offset` on, once the bytes kept before it are out.
  auto refill = [&](off_t offset) {
    if (!AddKept(&out, kept, inWindow(kept), offset - kept)) return false;
    kept = windowStart = offset;
    ssize_t got = pread(from, slice.data(), kSlice, offset);
    windowLength = got > 0 ? got : 0;
    return windowLength > 0;
  };
  size_t line = 1, next = 0;
  bool ok = refill(0);
  // Through the file to each edited line, the kept bytes going out as the
  // scan leaves each slice: keep what lies before the line, put the text
  // of the line's last edit, pass the line.
  while (ok && next < edits->size()) {
    size_t wanted = (*edits)[next].line;
    while (ok && line < wanted) {
      const char* feed = lineFeed();
      if (feed) {
        at = windowStart + (feed - slice.data()) + 1;
        ++line;
      } else {
        at = windowStart + windowLength;
        ok = refill(at);
      }
    }
    const char* feed = ok ? lineFeed() : nullptr;
    if (ok && !feed) {
      ok = refill(at);
      feed = ok ? lineFeed() : nullptr;
    }
    ok = feed && AddKept(&out, kept, inWindow(kept), at - kept);
    while (next + 1 < edits->size() && (*edits)[next + 1].line == wanted) ++next;
    ok = ok && AddText(&out, (*edits)[next].text);
    ++next;
    if (feed) at = kept = windowStart + (feed - slice.data()) + 1;
    ++line;
  }
  ok = ok && AddKept(&out, kept, nullptr, info.st_size - kept) && PutSpan(&out) &&
       (batched || fsync(to) == 0);
  close(to);
  close(from);
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  *size = info.st_size;
  return batched || PutInPlace(std::vector<std::string>{path});
}

// Renames each file's new file into place, then flushes their folders: one
// by its own flush, several by one flush of their file system, as the tool
// does on ext4, XFS, btrfs and f2fs.
bool PutInPlace(const std::vector<std::string>& paths) {
  bool ok = true;
  std::vector<std::string> folders;
  for (const std::string& path : paths) {
    ok = rename((path + ".safe.tmp").c_str(), path.c_str()) == 0 && ok;
    std::string folder = path.substr(0, path.find_last_of('/'));
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  int directory = open(folders[0].c_str(), O_RDONLY | O_CLOEXEC);
  ok = ok && directory >= 0 && (folders.size() == 1 ? fsync(directory) : syncfs(directory)) == 0;
  if (directory >= 0) close(directory);
  return ok;
}

// The new files of a batch on the disk (one flush of their file system, or
// the one file's own), then in place.
bool PutBatch(const std::vector<std::string>& paths) {
  if (paths.empty()) return true;
  std::string first = paths[0] + ".safe.tmp";
  int fd = open(first.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = fd >= 0 && (paths.size() == 1 ? fsync(fd) : syncfs(fd)) == 0;
  if (fd >= 0) close(fd);
  return PutInPlace(paths) && ok;
}

bool AppendAndFlush(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  bool ok = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
            fsync(fd) == 0;
  if (fd >= 0) close(fd);
  std::string folder = path.substr(0, path.find_last_of('/'));
  int directory = open(folder.c_str(), O_RDONLY | O_CLOEXEC);
  ok = ok && directory >= 0 && fsync(directory) == 0;
  if (directory >= 0) close(directory);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool noClone = argc == 4 && strcmp(argv[1], "--no-clone") == 0;
  bool batched = argc == 4 && strcmp(argv[1], "--batched") == 0;
  if (argc != 3 && !noClone && !batched) {
    fprintf(stderr, "usage: safe_rewrite [--no-clone | --batched] TRACEFILE LISTING\n");
    return 2;
  }
  std::string tracePath = argv[argc - 2];
  BenchListing listing;
  if (!ReadBenchListing(argv[argc - 1], &listing)) return 1;
  int status = 0;
  std::vector<std::string> batch;
  off_t batchBytes = 0;
  for (const std::string& name : listing.names) {
    std::string path = listing.directory + name;
    off_t size = 0;
    if (!Rewrite(path, &listing.edits[name], !noClone, batched, &size)) {
      fprintf(stderr, "safe_rewrite: cannot rewrite %s\n", name.c_str());
      status = 1;
      continue;
    }
    if (!batched) continue;
    batch.push_back(path);
    batchBytes += size;
    if (batch.size() < kBatch && batchBytes < kBatchBytes) continue;
    if (!PutBatch(batch)) status = 1;
    batch.clear();
    batchBytes = 0;
  }
  if (!PutBatch(batch)) status = 1;
  if (!AppendAndFlush(listing.resultLogPath, listing.resultLog) ||
      !AppendAndFlush(tracePath, listing.trace))
    status = 1;
  return status;
}
