// Symbolic links for the tests: made with each target's own call, since
// the library itself never makes one.
#pragma once

#include <string>

// A link at `link` that leads to the directory `target`; false where the
// target cannot make one (Wine, for instance, or missing privileges).
bool MakeDirectoryLink(const std::string& link, const std::string& target);
