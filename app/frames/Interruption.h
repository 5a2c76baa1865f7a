// A command-line write stopped by SIGINT, SIGTERM or SIGHUP: the write
// stops between two frames, its unfinished file is discarded (the earlier
// file of that name stays), and the process then ends by the same signal,
// so that a shell or script sees the interruption as it would from any
// other tool. The signals are caught by a TerminationSignals object.
#pragma once

// Thrown between frames once a signal has come.
struct Interrupted {
    int signal;
};

// Throws Interrupted when a signal has come.
void StopIfInterrupted();

// Ends the process by signal, with its default action; for after every
// resource of the write has been given back.
[[noreturn]] void EndBySignal(int signal);
