/*
 * Makes the link with symlink, once the backslashes in both names have been turned into forward
 * slashes.
 */
#include "tests/links/links.h"

#include <unistd.h>

namespace {

std::string PosixPath(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

bool MakeDirectoryLink(const std::string& link, const std::string& target) {
  return symlink(PosixPath(target).c_str(), PosixPath(link).c_str()) == 0;
}
