// Progress of a long write, for a person watching a terminal: frames done of
// the total and the rate, on one line of stderr that rewrites itself.
#pragma once

#include <chrono>
#include <cstdio>

class WriteProgress {
  public:
    // shown: whether anyone may see it (stderr is a terminal, not --quiet).
    WriteProgress(std::FILE* stream, int totalFrames, bool shown);
    ~WriteProgress();
    WriteProgress(const WriteProgress&) = delete;
    WriteProgress& operator=(const WriteProgress&) = delete;

    // After each frame. The line appears once the rate is known and more
    // than about a second of work remains, and is refreshed a few times a
    // second from then on.
    void FrameWritten(int framesDone);

    // Ends the line, if one is showing, so that what follows (an error, the
    // shell's prompt) starts on a line of its own.
    void Finish();

  private:
    using Clock = std::chrono::steady_clock;
    void Show(int framesDone, double framesPerSecond);

    std::FILE* stream_;
    int total_;
    bool shown_;
    bool showing_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastShown_{};
};

// Whether stream is a terminal.
bool IsTerminal(std::FILE* stream);
