// The notation of the host's own file names, for programs that take names
// written by the host's own tools.
#pragma once

// Whether `path` is a full path as the host's own programs write one: on
// POSIX a path from '/', on Windows a drive letter, ':' and a separator.
int IsHostFullPath(const char* path);
