// Runs a piece of a test in a forked child process, for what changes
// process-wide state (limits, the umask, the user, a mount namespace) or
// must not outlive the piece.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

namespace testsupport {

// Returns body's result as the child's exit code (0 to 255; 99 when body
// threw), or minus the signal that ended the child.
int ExitCodeInChild(const std::function<int()>& body);

// The wait status of child once it has ended; none when it has not ended
// within patience, which is no measure of speed but a guard against a
// child that never ends: it is then killed and reaped.
std::optional<int> WaitForEnd(pid_t child,
                              std::chrono::milliseconds patience = std::chrono::seconds(60));

}  // namespace testsupport
