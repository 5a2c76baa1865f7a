#include "TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace {

constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};  // as previous_ holds them

// A handler can only reach what lives outside every object.
volatile std::sig_atomic_t pendingSignal = 0;
std::atomic<bool> signalNoticed{false};
// The pipes' write ends, -1 where none: the event loop's, and the last
// resort's (LastResort.h).
std::array<std::atomic<int>, 2> wakeDescriptors{-1, -1};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");

// All a handler may safely do: note the signal and wake whoever waits.
extern "C" void NoteSignal(int signal) {
    const int saved = errno;
    pendingSignal = signal;
    for (const std::atomic<int>& wake : wakeDescriptors) {
        if (const int descriptor = wake.load(); descriptor >= 0) {
            const char byte = 1;
            // A full pipe already holds a wake-up.
            [[maybe_unused]] const ssize_t written = write(descriptor, &byte, 1);
        }
    }
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals() {
    if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) == 0) {
        wakeDescriptors[0].store(pipe_[1]);
    } else {
        pipe_[0] = pipe_[1] = -1;
    }
    struct sigaction note {};
    note.sa_handler = NoteSignal;
    sigemptyset(&note.sa_mask);
    // Interrupted system calls resume: the work stops where it polls.
    note.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], nullptr, &previous_[i]);
        if (previous_[i].sa_handler != SIG_IGN) {
            sigaction(kSignals[i], &note, nullptr);
        }
    }
}

TerminationSignals::~TerminationSignals() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], &previous_[i], nullptr);
    }
    wakeDescriptors[0].store(-1);
    for (const int descriptor : pipe_) {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
}

int TerminationSignals::Pending() {
    return pendingSignal;
}

void TerminationSignals::Noticed() {
    signalNoticed.store(true);
}

bool TerminationSignals::WasNoticed() {
    return signalNoticed.load();
}

void TerminationSignals::WakeAlso(int descriptor) {
    wakeDescriptors[1].store(descriptor);
}

void TerminationSignals::ClearWakeups() const {
    char bytes[16];
    while (pipe_[0] >= 0 && read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
}
