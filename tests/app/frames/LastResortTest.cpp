// A termination signal that finds the program busy in a step that does not
// look for it: the last resort ends the program anyway, removing the hidden
// unfinished file of the write and touching nothing else; a program that
// sees the signal itself ends its own way. Each case runs in a child
// process, busy until it is ended; the test never waits on the clock but
// for a child that does not end at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/frames/Interruption.h"
#include "app/frames/LastResort.h"
#include "app/frames/TerminationSignals.h"
#include "avi/OutputFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestFiles.h"

namespace {

using namespace std::chrono_literals;

const std::string kEarlier = "an earlier file the user keeps";

enum class Busy {
    Deaf,     // never looks for the signal, as one long encode does not
    Looking,  // looks between steps, as the frame loop does
};

// Runs in the child: a write begun under a hidden name, then busy. Says
// "ready" on the pipe once the signal can come.
[[noreturn]] void ChildWrite(const std::string& path, LastResort::Ending ending, Busy busy,
                             int ready) {
    const TerminationSignals caught;
    const LastResort lastResort(ending);
    avi::OutputFile file(path, avi::UnfinishedFile::Named);
    file.Write("RIFF", 4);
    [[maybe_unused]] const ssize_t said = write(ready, "r", 1);
    for (;;) {
        if (busy == Busy::Looking) {
            try {
                StopIfInterrupted();
            } catch (const Interrupted& interrupted) {
                file.Discard();
                std::_Exit(100 + interrupted.signal);
            }
        }
        std::this_thread::sleep_for(1ms);
    }
}

struct Case {
    const char* name;
    LastResort::Ending ending;
    Busy busy;
    int signal;
    bool bySignal;  // how the child ends: by the signal, or with status
    int status;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class LastResortTest : public ::testing::TestWithParam<Case> {};

TEST_P(LastResortTest, TheProgramEndsAndOnlyTheEarlierFileStays) {
    const Case& c = GetParam();
    const testsupport::ScratchFolder scratch("last-resort");
    const std::string path = scratch.File("take.avi");
    testsupport::WriteWholeFile(path, kEarlier);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        ChildWrite(path, c.ending, c.busy, ready[1]);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child never began its write";
    close(ready[0]);
    EXPECT_EQ(scratch.Names().size(), 2u) << "the hidden unfinished file is there";
    kill(child, c.signal);

    const std::optional<int> ended = testsupport::WaitForEnd(child);
    ASSERT_TRUE(ended) << "the child went on after the signal";
    const int status = *ended;
    if (c.bySignal) {
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.signal);
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.status);
    }
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"take.avi"});
    EXPECT_EQ(testsupport::ReadWholeFile(path), kEarlier);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, LastResortTest,
    ::testing::Values(
        Case{"DeafCommandLineSigterm", LastResort::Ending::BySignal, Busy::Deaf, SIGTERM, true, 0},
        Case{"DeafCommandLineSigint", LastResort::Ending::BySignal, Busy::Deaf, SIGINT, true, 0},
        Case{"DeafWindowSighup", LastResort::Ending::StatusZero, Busy::Deaf, SIGHUP, false, 0},
        // Seen in time: the program's own ending, not the last resort's.
        Case{"LookingCommandLine", LastResort::Ending::BySignal, Busy::Looking, SIGTERM, false,
             100 + SIGTERM}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
