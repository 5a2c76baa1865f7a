/*
 * Turns a noted termination signal into an Interrupted throw, and ends the process by a signal's
 * default action.
 */
#include "Interruption.h"

#include <csignal>
#include <cstdlib>

#include "TerminationSignals.h"

void StopIfInterrupted() {
    if (const int signal = TerminationSignals::Pending(); signal != 0) {
        TerminationSignals::Noticed();
        throw Interrupted{signal};
    }
}

void EndBySignal(int signal) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    // Restores the default first; otherwise raise would only reach the noting handler.
    sigaction(signal, &byDefault, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);  // only if the signal's action is not to end
}
