/*
 * Gives the Windows answers: everything lies beside the program, and nothing needs redirecting.
 */
#include "tests/support.h"

bool TakesRelativePathsFromProgram() { return true; }

std::string TraceFileOf(const std::string& programFolder) { return Join(programFolder, "D.TXT"); }

std::string UseOwnTraceFile(const std::string& programFolder) { return TraceFileOf(programFolder); }
