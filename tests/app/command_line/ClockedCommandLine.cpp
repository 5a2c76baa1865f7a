// The command line on a clock that moves a tenth of a second each time it
// is read: a write of a few quick frames lasts seconds by it, so its
// progress line shows on any machine, however fast or busy.
#include <chrono>

#include "app/command_line/CommandLine.h"
#include "tests/app/frames/TestClocks.h"

int main(int argc, char** argv) {
    static const testclocks::SteppingClock clock(std::chrono::milliseconds(100));
    return RunCommandLine(argc, argv, clock);
}
