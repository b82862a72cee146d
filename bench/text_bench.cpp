// Drives the text benchmarks for bench/text_bench.sh:
//   text_bench search FILE ROUNDS [PATTERN]
//     FindInBuffer against memmem, FindString against strstr, FindChar
//     against memchr, on the file's text as it is (no hit) and with the
//     pattern or byte as its last bytes (a hit at the end). Prints one line
//     per case: name, our median ms, the contender's median ms.
//   text_bench replace FILE OLD NEW ROUNDS OUT
//     ReplaceAllInBlock on the file's text in a moveable block; prints the
//     median ms and the block's final size, and writes the result to OUT.
#include "patchlib/files/global_block.h"
#include "patchlib/text/scanning.h"
#include "patchlib/text/substrings.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

const char* kPattern = "patchrun_needle_Q7";
const char kByte = '@';

std::string ReadAll(const char* path) {
  std::string bytes;
  FILE* file = fopen(path, "rb");
  if (!file) return bytes;
  char chunk[1 << 16];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  fclose(file);
  return bytes;
}

double NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The median time of `rounds` runs; every run must give `expected`.
double Median(int rounds, long expected, const std::function<long()>& run) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    double start = NowMs();
    long got = run();
    times.push_back(NowMs() - start);
    if (got != expected) {
      fprintf(stderr, "wrong result %ld, expected %ld\n", got, expected);
      exit(1);
    }
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void Case(const char* name, int rounds, long expected, const std::function<long()>& ours,
          const std::function<long()>& theirs) {
  double a = Median(rounds, expected, ours), b = Median(rounds, expected, theirs);
  printf("%s %.2f %.2f\n", name, a, b);
}

void SearchCases(const char* label, const std::string& text, long hit, long charHit, int rounds) {
  const char* data = text.c_str();  // terminated, as FindInBuffer's window needs
  DWORD count = static_cast<DWORD>(text.size());
  size_t m = strlen(kPattern);
  std::string name = std::string("FindInBuffer/memmem-") + label;
  Case(name.c_str(), rounds, hit,
       [&] {
         DWORD remaining = count;
         const char* at = FindInBuffer(data, kPattern, &remaining);
         return at ? static_cast<long>(at - data) : -1L;
       },
       [&] {
         const char* at = static_cast<const char*>(memmem(data, count, kPattern, m));
         return at ? static_cast<long>(at - data) : -1L;
       });
  name = std::string("FindString/strstr-") + label;
  Case(name.c_str(), rounds, hit, [&] { return static_cast<long>(FindString(data, kPattern)); },
       [&] {
         const char* at = strstr(data, kPattern);
         return at ? static_cast<long>(at - data) : -1L;
       });
  name = std::string("FindChar/memchr-") + label;
  Case(name.c_str(), rounds, charHit, [&] { return static_cast<long>(FindChar(data, kByte)); },
       [&] {
         const char* at = static_cast<const char*>(memchr(data, kByte, count));
         return at ? static_cast<long>(at - data) : -1L;
       });
}

int Search(const char* path, int rounds) {
  std::string text = ReadAll(path);
  if (text.empty() || text.find(kPattern) != std::string::npos || text.find(kByte) != std::string::npos) {
    fprintf(stderr, "unusable text in %s\n", path);
    return 1;
  }
  SearchCases("none", text, -1, -1, rounds);
  std::string ending = text.substr(0, text.size() - strlen(kPattern) - 1) + kPattern + kByte;
  SearchCases("end", ending, static_cast<long>(ending.size() - strlen(kPattern) - 1),
              static_cast<long>(ending.size() - 1), rounds);
  return 0;
}

int Replace(const char* path, const char* oldText, const char* newText, int rounds,
            const char* out) {
  std::string text = ReadAll(path);
  std::vector<double> times;
  GlobalBlock block{};
  int result = 0;
  for (int i = 0; i < rounds; ++i) {
    if (!BlockAlloc(&block, GHND, static_cast<DWORD>(text.size()))) return 1;
    memcpy(block.data, text.data(), text.size());
    double start = NowMs();
    result = ReplaceAllInBlock(&block, static_cast<int>(text.size()), oldText, newText, '"');
    times.push_back(NowMs() - start);
    if (i + 1 < rounds) BlockFree(&block);
  }
  std::sort(times.begin(), times.end());
  printf("replace %.2f %lu\n", times[times.size() / 2], static_cast<unsigned long>(BlockSize(block)));
  FILE* file = fopen(out, "wb");
  if (!file) return 1;
  fwrite(block.data, 1, result, file);
  fclose(file);
  BlockFree(&block);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && strcmp(argv[1], "search") == 0) {
    if (argc == 5) kPattern = argv[4];
    return Search(argv[2], atoi(argv[3]));
  }
  if (argc == 7 && strcmp(argv[1], "replace") == 0) {
    return Replace(argv[2], argv[3], argv[4], atoi(argv[5]), argv[6]);
  }
  fprintf(stderr, "usage: text_bench search FILE ROUNDS | replace FILE OLD NEW ROUNDS OUT\n");
  return 2;
}
