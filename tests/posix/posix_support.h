// Fixtures the POSIX-only tests share.
#pragma once

#include <dirent.h>

#include <set>
#include <string>

// A path as the tests' fixtures give it, with '/' for every '\'.
inline std::string PosixPath(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// The entries of `dir` whose names do not start with a dot.
inline std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  DIR* listing = opendir(dir.c_str());
  if (!listing) return names;
  while (dirent* entry = readdir(listing))
    if (entry->d_name[0] != '.') names.insert(entry->d_name);
  closedir(listing);
  return names;
}
