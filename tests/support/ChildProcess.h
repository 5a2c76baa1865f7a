// Runs a piece of a test in a forked child process, for what changes
// process-wide state (limits, the umask, the user, a mount namespace) or
// must not outlive the piece.
#pragma once

#include <functional>

namespace testsupport {

// Returns body's result as the child's exit code (0 to 255; 99 when body
// threw), or minus the signal that ended the child.
int ExitCodeInChild(const std::function<int()>& body);

}  // namespace testsupport
