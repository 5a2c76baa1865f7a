#include "tests/support/ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <thread>

namespace testsupport {

// Runs code in forked children and reports how they ended. ExitCodeInChild forks, runs body in the
// child and blocks for its status, while WaitForEnd polls a child started elsewhere and kills it
// when it overstays.
int ExitCodeInChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot fork a child process");
    }
    if (child == 0) {
        // code stays 99 when body throws. Only the low 8 bits reach the parent, so a body result
        // of 256 reads as 0.
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        // No exit handlers: they belong to the parent (gtest's among them).
        _exit(code);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        throw std::runtime_error("cannot wait for the child process");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

std::optional<int> WaitForEnd(pid_t child, std::chrono::milliseconds patience) {
    using namespace std::chrono_literals;
    int status = 0;
    // The loop polls every 100 ms, so patience is counted in 100 ms steps. On timeout the child is
    // killed, and the blocking waitpid reaps it so no zombie remains.
    for (auto waited = 0ms; waited < patience; waited += 100ms) {
        if (waitpid(child, &status, WNOHANG) == child) {
            return status;
        }
        std::this_thread::sleep_for(100ms);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return std::nullopt;
}

}  // namespace testsupport
