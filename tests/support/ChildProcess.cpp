#include "tests/support/ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

int ExitCodeInChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot fork a child process");
    }
    if (child == 0) {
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

}  // namespace testsupport
