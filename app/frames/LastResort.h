// A termination signal that the program does not answer within half a
// second ends it anyway. The frame loop looks for signals between frames
// and while it waits for a picture, but a single step may take longer than
// a person should wait: a 16384 x 16384 frame's encode, the sync of a large
// file, the check of a huge picture. Then this thread removes the hidden
// unfinished file of the write, if it has one (a file without a name goes
// by itself), and ends the process: by the signal, as a tool on the command
// line does, or with status 0, as the window does. The earlier file of the
// output's name is untouched either way.
#pragma once

#include <thread>

class LastResort {
  public:
    enum class Ending {
        BySignal,    // the command line: the process ends by the same signal
        StatusZero,  // the window: as closing it ends it
    };

    // Watches for signals that a TerminationSignals object catches. Without
    // a thread for it, nothing is watched and the program ends as it can.
    explicit LastResort(Ending ending);
    ~LastResort();
    LastResort(const LastResort&) = delete;
    LastResort& operator=(const LastResort&) = delete;

  private:
    void Watch();

    Ending ending_;
    int pipe_[2] = {-1, -1};
    std::thread watcher_;
};
