// The benchmark's Listings as its plain contenders read them: lines of
// NAME(NUMBER): TEXT with CR LF, names relative to the Listing, numbers
// within their files; and the logs the tool writes for them.
#pragma once

#include <stdio.h>

#include <map>
#include <string>
#include <vector>

struct Edit {
  size_t line;   // from 1
  size_t order;  // among its file's edits
  std::string text;  // with CR LF
};

struct BenchListing {
  std::string directory;      // the Listing's, with its '/'
  std::string resultLogPath;  // beside it
  std::vector<std::string> names;  // in the order they first come, '/' for '\'
  std::map<std::string, std::vector<Edit>> edits;
  std::string resultLog, trace;  // what the tool appends to its logs
};

inline bool ReadAll(const std::string& path, std::string* bytes) {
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

inline bool ReadBenchListing(const std::string& path, BenchListing* listing) {
  static const char kPatchTrace[] = "gate 0\r\ngate 1\r\n)gate 2\r\n";
  std::string bytes;
  if (!ReadAll(path, &bytes)) return false;
  listing->directory = path.substr(0, path.find_last_of('/') + 1);
  std::string base = path.substr(listing->directory.size());
  base.erase(base.rfind('.') == std::string::npos ? base.size() : base.rfind('.'));
  listing->resultLogPath = listing->directory + "res_" + base + ".txt";
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    size_t paren = bytes.find('(', at), close = bytes.find("): ", paren);
    std::string name = bytes.substr(at, paren - at);
    size_t number = std::stoul(bytes.substr(paren + 1, close - paren - 1));
    std::string text = bytes.substr(close + 3, end - close - 3) + "\r\n";
    listing->resultLog += name + " " + std::to_string(number) + " " + text;
    listing->trace += kPatchTrace;
    for (char& c : name)
      if (c == '\\') c = '/';
    std::vector<Edit>& own = listing->edits[name];
    if (own.empty()) listing->names.push_back(name);
    own.push_back(Edit{number < 1 ? 1 : number, own.size(), text});
    at = end + 2;
  }
  listing->resultLog += "Completed.\r\n";
  return true;
}
