// SIGINT, SIGTERM and SIGHUP during a command-line write: the write stops
// between two frames, its unfinished file is discarded (the earlier file of
// that name stays), and the process then ends by the same signal, so that a
// shell or script sees the interruption as it would from any other tool.
#pragma once

#include <csignal>

class InterruptionRequests {
  public:
    // A signal the process was started with ignored (nohup, a background
    // job) stays ignored.
    InterruptionRequests();
    ~InterruptionRequests();  // the earlier handlers are back
    InterruptionRequests(const InterruptionRequests&) = delete;
    InterruptionRequests& operator=(const InterruptionRequests&) = delete;

    // The signal that asked to stop, 0 while none has come.
    static int Pending();

  private:
    struct sigaction previous_[3] = {};  // for SIGINT, SIGTERM, SIGHUP
};

// Thrown between frames once a signal has come.
struct Interrupted {
    int signal;
};

// Throws Interrupted when a signal has come.
void StopIfInterrupted();

// Ends the process by signal, with its default action; for after every
// resource of the write has been given back.
[[noreturn]] void EndBySignal(int signal);
