// Fuzz target: arbitrary bytes as the Listing of a whole patch run, twice in
// a scratch folder whose target files each run starts from anew: once
// grouped, as the tool runs (for three inputs in four within small holding
// limits, which short Listings pass), once taking each PatchLine alone.
// Files come back in any order and under several names (other spellings,
// a hard link, a symbolic link). Beyond what
// the sanitizers catch, it checks what every run must leave: the same bytes
// in every file after both runs, a ResultLog that ends in "Completed.\r\n"
// (none for an empty Listing), no temporary file behind, a read-only target
// untouched, a hard link still sharing its file's contents and a symbolic
// link still a link.
#include "app/patch_run.h"
#include "tests/line_by_line_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

namespace {

struct Target {
  const char* name;
  const char* contents;
};

// CR LF and LF-only files, one without a final line end, a subfolder, a
// name whose second byte is a backslash under code page 932.
const Target kTargets[] = {
    {"a.c", "one\r\ntwo\r\nthree\r\n"},
    {"b.txt", "\nlf\nonly"},
    {"sub/c.c", "x\r\n\r\nz"},
    {"\x83\x5C.c", "\x83\x5C\r\n"},
    {"h.c", "hard\r\nlink\r\n"},
};
// Made once: a second name for h.c, and a symbolic link to a.c.
const char kHardLinkName[] = "h2.c";
const char kSymbolicLinkName[] = "s.c";
const char kReadOnlyName[] = "ro.c";
const char kReadOnlyContents[] = "keep\r\nme\r\n";
const char kListingName[] = "L.txt";
const char kResultLogName[] = "res_L.txt";
// XDG_STATE_HOME is the scratch folder's "state": the TraceFile is in it.
const char kStateName[] = "state";
const char kTraceFolderName[] = "state/patchrun";
const char kTraceName[] = "state/patchrun/D.TXT";
const char kCompleted[] = "Completed.\r\n";

std::string scratch;

std::string InScratch(const char* name) { return scratch + "/" + name; }

void Fail(const char* what) {
  fprintf(stderr, "patch_run_fuzz: %s\n", what);
  abort();
}

// The harness reads and writes the scratch files with the system's own
// calls: a tenth of the calls the library's door makes, every input.
bool WriteScratchFile(const std::string& path, const void* bytes, size_t length) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool written = fd >= 0 && write(fd, bytes, length) == static_cast<ssize_t>(length);
  return close(fd) == 0 && written;
}

void Put(const char* name, const char* contents) {
  if (!WriteScratchFile(InScratch(name), contents, strlen(contents))) Fail("cannot reset a target");
}

// A file's bytes; none for one that cannot be read (a folder).
std::string Contents(const char* name) {
  std::string contents;
  int fd = open(InScratch(name).c_str(), O_RDONLY | O_CLOEXEC);
  char buffer[4096];
  for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;)
    contents.append(buffer, static_cast<size_t>(got));
  if (fd >= 0) close(fd);
  return contents;
}

void Names(const std::string& directory, const std::string& prefix, std::set<std::string>* names) {
  DIR* folder = opendir(directory.c_str());
  if (!folder) Fail("cannot list the scratch folder");
  while (dirent* entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    names->insert(prefix + name);
    if (entry->d_type == DT_DIR) Names(directory + "/" + name, prefix + name + "/", names);
  }
  closedir(folder);
}

// Every file below the scratch folder with its bytes.
std::string Snapshot() {
  std::set<std::string> names;
  Names(scratch, "", &names);
  std::string all;
  for (const std::string& name : names) {
    std::string bytes = Contents(name.c_str());
    all += name + '\0' + std::to_string(bytes.size()) + '\0' + bytes;
  }
  return all;
}

void CheckFolder(bool listingWritten) {
  std::set<std::string> expected = {"sub",          kReadOnlyName,     kHardLinkName,
                                    kSymbolicLinkName, kStateName, kTraceFolderName};
  for (const Target& target : kTargets) expected.insert(target.name);
  if (listingWritten) expected.insert({kListingName, kResultLogName, kTraceName});
  std::set<std::string> found;
  Names(scratch, "", &found);
  found.erase(kTraceName);  // a Listing without '(' leaves no trace
  expected.erase(kTraceName);
  if (found != expected) Fail("the scratch folder holds other files than the run's own");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Code page 932 has lead bytes, so the double-byte scans are reached.
  _setmbcp(932);
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/patchrun-fuzz.XXXXXX";
  if (!mkdtemp(&pattern[0])) Fail("cannot make the scratch folder");
  scratch = pattern;
  mkdir(InScratch("sub").c_str(), 0755);
  mkdir(InScratch(kStateName).c_str(), 0700);
  mkdir(InScratch(kTraceFolderName).c_str(), 0700);
  setenv("XDG_STATE_HOME", InScratch(kStateName).c_str(), 1);
  Put(kReadOnlyName, kReadOnlyContents);
  chmod(InScratch(kReadOnlyName).c_str(), 0444);
  Put("h.c", "x");
  if (link(InScratch("h.c").c_str(), InScratch(kHardLinkName).c_str()) != 0 ||
      symlink("a.c", InScratch(kSymbolicLinkName).c_str()) != 0)
    Fail("cannot make the links");
  return 0;
}

namespace {

// The tool's limits, and some that a few files, edits or records pass.
const GatheringLimits kSmallLimits[] = {{1, 1000, 1u << 20, 1},
                                      {2, 3, 1u << 20, 12},
                                      {3, 1000, 1000, kGatheringLimits.leftInFile}};

const GatheringLimits* LimitsFor(size_t size) {
  return size % 4 == 0 ? nullptr : &kSmallLimits[size % 4 - 1];
}

// One run on the Listing from fresh targets, and what it must leave.
void RunAndCheck(const uint8_t* data, size_t size, RunMode mode) {
  for (const Target& target : kTargets) Put(target.name, target.contents);
  for (const char* name : {kResultLogName, kTraceName, kListingName}) unlink(InScratch(name).c_str());
  std::string listing = InScratch(kListingName);
  if (size > 0 && !WriteScratchFile(listing, data, size)) Fail("cannot write the Listing");

  std::string program = InScratch("patchrun");
  PatchRunHooks hooks = {nullptr, LimitsFor(size), nullptr};
  int status = RunListing(mode, program.c_str(), listing.c_str(), &hooks);
  // 2 only when there is no Listing to read; else 0, or 1 when a PatchLine
  // was not replaced. The reference run has no exit status of its own.
  bool statusFits = status >= 0 && status <= 2 && (status == 2) == (size == 0);
  if (mode == kGroupedRun && !statusFits) Fail("the run's exit status is not what its Listing makes");

  std::string log = Contents(kResultLogName);
  bool completed = log.size() >= strlen(kCompleted) &&
                   log.compare(log.size() - strlen(kCompleted), std::string::npos, kCompleted) == 0;
  if (size > 0 && !completed) Fail("the ResultLog does not end in Completed.");
  if (size == 0 && !log.empty()) Fail("an empty Listing wrote a ResultLog");
  if (Contents(kReadOnlyName) != kReadOnlyContents) Fail("a read-only target was changed");
  if (Contents("h.c") != Contents(kHardLinkName)) Fail("a hard link was parted from its file");
  struct stat info;
  if (lstat(InScratch(kSymbolicLinkName).c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
    Fail("a symbolic link was replaced by a file");
  CheckFolder(size > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunAndCheck(data, size, kGroupedRun);
  std::string grouped = Snapshot();
  RunAndCheck(data, size, kLineByLineRun);
  if (Snapshot() != grouped) Fail("the grouped run left other bytes than the line-by-line one");
  return 0;
}
