#include "LastResort.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <system_error>

#include "Interruption.h"
#include "TerminationSignals.h"
#include "avi/OutputFile.h"

namespace {

// How long the program has to answer a signal on its own.
constexpr int kAnswerMilliseconds = 500;
// A byte the destructor writes: stop watching.
constexpr char kStop = 's';

// Waits for the read end to become readable; false after timeout (-1: never).
bool Readable(int descriptor, int timeoutMilliseconds) {
    pollfd watched{descriptor, POLLIN, 0};
    for (;;) {
        const int ready = poll(&watched, 1, timeoutMilliseconds);
        if (ready >= 0) {
            return ready > 0;
        }
    }
}

// The byte that woke it: kStop, or a signal's.
char ReadWakeup(int descriptor) {
    char byte = 0;
    while (read(descriptor, &byte, 1) < 0) {
    }
    return byte;
}

}  // namespace

LastResort::LastResort(Ending ending) : ending_(ending) {
    if (pipe2(pipe_, O_CLOEXEC) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    try {
        watcher_ = std::thread([this] { Watch(); });
    } catch (const std::system_error&) {
        return;  // no last resort: the signal still stops the work where it looks
    }
    TerminationSignals::WakeAlso(pipe_[1]);
}

LastResort::~LastResort() {
    TerminationSignals::WakeAlso(-1);
    if (watcher_.joinable()) {
        [[maybe_unused]] const ssize_t written = write(pipe_[1], &kStop, 1);
        watcher_.join();
    }
    for (const int descriptor : pipe_) {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
}

void LastResort::Watch() {
    for (;;) {
        Readable(pipe_[0], -1);
        if (ReadWakeup(pipe_[0]) == kStop) {
            return;
        }
        // A signal came: the program has half a second to see it.
        if (Readable(pipe_[0], kAnswerMilliseconds) && ReadWakeup(pipe_[0]) == kStop) {
            return;
        }
        if (TerminationSignals::WasNoticed()) {
            continue;
        }
        avi::RemoveOwnHiddenFiles();
        if (ending_ == Ending::StatusZero) {
            std::_Exit(0);
        }
        EndBySignal(TerminationSignals::Pending());
    }
}
