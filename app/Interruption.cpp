#include "Interruption.h"

#include <array>
#include <cstdlib>

namespace {

constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};  // as previous_ holds them

// A handler can only reach what lives outside every object.
volatile std::sig_atomic_t pendingSignal = 0;

extern "C" void NoteSignal(int signal) {
    pendingSignal = signal;
}

}  // namespace

InterruptionRequests::InterruptionRequests() {
    struct sigaction note {};
    note.sa_handler = NoteSignal;
    sigemptyset(&note.sa_mask);
    // Interrupted system calls resume: every stop happens between frames.
    note.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], nullptr, &previous_[i]);
        if (previous_[i].sa_handler != SIG_IGN) {
            sigaction(kSignals[i], &note, nullptr);
        }
    }
}

InterruptionRequests::~InterruptionRequests() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], &previous_[i], nullptr);
    }
}

int InterruptionRequests::Pending() {
    return pendingSignal;
}

void StopIfInterrupted() {
    if (const int signal = InterruptionRequests::Pending(); signal != 0) {
        throw Interrupted{signal};
    }
}

void EndBySignal(int signal) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);  // only if the signal's action is not to end
}
