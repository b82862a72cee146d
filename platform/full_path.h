// Whether a target name taken from a Listing is a full path, used as it
// stands, rather than a name relative to the Listing's directory. A drive
// (':' as the second byte) makes a full path everywhere; where paths are
// POSIX paths, so does a leading '/', since joined behind a directory such
// a name would name nothing.
#pragma once

int IsFullPathName(const char* name);
