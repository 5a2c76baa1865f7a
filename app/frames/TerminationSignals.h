// SIGINT, SIGTERM and SIGHUP caught for as long as an object of this class
// lives: the signal is noted for whoever polls Pending() between two steps
// of its work, and a byte is written to a pipe whose read end an event loop
// can watch. A signal the process was started with ignored (nohup, a
// background job) stays ignored. The earlier handlers are back once the
// object goes, so a later signal has its usual effect.
#pragma once

#include <csignal>

class TerminationSignals {
  public:
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // The last signal that came, 0 while none has come.
    static int Pending();
    // The program has seen the signal and is ending by it of its own
    // accord: the last resort (LastResort.h) stands down.
    static void Noticed();
    static bool WasNoticed();
    // A second descriptor that a signal writes a byte to (-1: none), for
    // the last resort's thread.
    static void WakeAlso(int descriptor);

    // Becomes readable when a signal comes; -1 when no pipe could be made
    // (Pending() still works then).
    int WakeDescriptor() const { return pipe_[0]; }
    // Reads away the wake-ups, so the descriptor is quiet until the next.
    void ClearWakeups() const;

  private:
    int pipe_[2] = {-1, -1};
    struct sigaction previous_[3] = {};  // for SIGINT, SIGTERM, SIGHUP
};
