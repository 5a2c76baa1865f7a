// The program as a command-line tool: started with any argument, it writes
// pictures into an AVI file (or answers --help, --version,
// --list-compressors) without a window and without a display.
#pragma once

#include "app/frames/Clock.h"

// Whether the arguments ask for the command line rather than the window.
bool WantsCommandLine(int argc, char** argv);

// Parses the arguments, does what they ask and returns the exit status:
// 0 done, 1 the file could not be written, 2 a usage error.
// The clock times the progress line (tests set it).
int RunCommandLine(int argc, char** argv, const Clock& clock = SteadyClock());
