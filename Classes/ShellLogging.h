#pragma once

#include <cstdio>

// The engine's console lines also go to the system log when standard output
// cannot be kept: after writing one newline, an output on which ftell fails
// (a pipe or socket) gets the log hook; a regular file does not, and neither
// does a terminal, where the lines are already read. True when installed.
bool InstallLogHookIfOutputNotSeekable(FILE* output);

// Uncaught exceptions are written to the system log as
// "Uncaught exception: <name>: <reason>\n<call stack>", then passed on to
// the handler that was installed before, if any.
void InstallUncaughtExceptionLogger();
