// Progress of a long write, for a person watching a terminal: frames done of
// the total, the share done, the rate and the time left, on one line of
// stderr that rewrites itself; and one closing line once the file is
// written.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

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

    // The closing line of a written file: frames, size, time, average rate.
    void Written(int frames, std::uint64_t fileBytes);

  private:
    using Clock = std::chrono::steady_clock;
    void Show(int framesDone, double framesPerSecond);

    std::FILE* stream_;
    int total_;
    bool shown_;
    bool everShown_;  // whether a person may see it at all, even once it ended
    bool showing_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastShown_{};
};

// Whether stream is a terminal.
bool IsTerminal(std::FILE* stream);

// "12 s", "3:05", "1:02:03": a duration as a person reads it.
std::string DurationText(double seconds);

// "512 KB", "3.4 MB", "1.20 GB".
std::string SizeText(std::uint64_t bytes);
