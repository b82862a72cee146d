// The floor for the patch benchmark: a plain program that does what the
// patch run does on the benchmark's Listings (NAME(NUMBER): TEXT lines with
// CR LF, names relative to the Listing, numbers within their files) and no
// more: it applies each file's consecutive edits in memory, writes each file
// once in place and each log once. No exclusive opens, no one-step
// replacement, no checks. Its targets, ResultLog and TraceFile must match
// the tool's byte for byte.
//
//   floor_patch TRACEFILE LISTING
#include <stdio.h>

#include <string>
#include <vector>

namespace {

const char kPatchTrace[] = "gate 0\r\ngate 1\r\n)gate 2\r\n";

bool ReadAll(const std::string& path, std::string* bytes) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  bool ok = fseek(file, 0, SEEK_END) == 0;
  long size = ok ? ftell(file) : -1;
  ok = size >= 0 && fseek(file, 0, SEEK_SET) == 0;
  bytes->resize(ok ? static_cast<size_t>(size) : 0);
  ok = ok && fread(&(*bytes)[0], 1, bytes->size(), file) == bytes->size();
  fclose(file);
  return ok;
}

// Unbuffered, so that the bytes go to the file in one write.
void WriteAll(const std::string& path, const std::string& bytes, const char* mode) {
  FILE* file = fopen(path.c_str(), mode);
  if (!file) return;
  setvbuf(file, nullptr, _IONBF, 0);
  if (fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) perror(path.c_str());
  fclose(file);
}

struct Edit {
  size_t line;  // from 1
  std::string text;
};

// The file with each edit's line replaced, later edits winning.
void ApplyEdits(const std::string& path, const std::vector<Edit>& edits) {
  std::string source;
  if (!ReadAll(path, &source)) return;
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
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: floor_patch TRACEFILE LISTING\n");
    return 2;
  }
  const char* tracePath = argv[1];
  std::string listingPath = argv[2], listing;
  if (!ReadAll(listingPath, &listing)) return 1;
  std::string directory = listingPath.substr(0, listingPath.find_last_of('/') + 1);
  std::string base = listingPath.substr(directory.size());
  base.erase(base.rfind('.') == std::string::npos ? base.size() : base.rfind('.'));
  std::string resultLog, trace, name;
  std::vector<Edit> edits;
  auto flush = [&]() {
    if (!edits.empty()) ApplyEdits(directory + name, edits);
    edits.clear();
  };
  for (size_t at = 0; at < listing.size();) {
    size_t end = listing.find("\r\n", at);
    if (end == std::string::npos) end = listing.size();
    size_t paren = listing.find('(', at), close = listing.find("): ", paren);
    std::string lineName = listing.substr(at, paren - at);
    std::string number = listing.substr(paren + 1, close - paren - 1);
    std::string text = listing.substr(close + 3, end - close - 3) + "\r\n";
    for (char& c : lineName)
      if (c == '\\') c = '/';
    if (lineName != name) flush();
    name = lineName;
    edits.push_back(Edit{std::stoul(number), text});
    resultLog +=
        listing.substr(at, paren - at) + " " + std::to_string(std::stoul(number)) + " " + text;
    trace += kPatchTrace;
    at = end + 2;
  }
  flush();
  resultLog += "Completed.\r\n";
  WriteAll(directory + "res_" + base + ".txt", resultLog, "ab");
  WriteAll(tracePath, trace, "ab");
  return 0;
}
