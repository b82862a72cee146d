// A word for whoever started the program from a command line.
#pragma once

#include <stddef.h>

// Writes `line` and a line end where the person who started the program
// reads it: on POSIX, standard error. The Windows tool runs without a
// console and says nothing there, by design: it writes nothing.
void TellCommandLine(const char* line);

// Whether a program takes options such as --help on its command line as
// questions to answer: on POSIX, run from a terminal that shows the answer.
// The Windows tool has no console to answer on, so there 0: every tail is
// what the program takes, as it stands.
int AnswersCommandLineOptions();
// Writes `text` (whole lines) where the person who asked reads an answer:
// on POSIX, standard output. On Windows nothing.
void AnswerCommandLine(const char* text);
// The same for `length` bytes of any kind (a diff's lines may hold NULs).
void AnswerCommandLineBytes(const void* bytes, size_t length);

// The exit code of a run that ended with `status` (0 all done, 1 some of it
// not, 2 nothing done): on POSIX the status itself; the Windows tool's stays
// 0, as its callers know it.
int CommandLineExitCode(int status);
