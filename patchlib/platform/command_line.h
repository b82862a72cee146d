// A word for whoever started the program from a command line.
#pragma once

// Writes `line` and a line end where the person who started the program
// reads it: on POSIX, standard error. The Windows tool runs without a
// console and says nothing there, by design: it writes nothing.
void TellCommandLine(const char* line);
