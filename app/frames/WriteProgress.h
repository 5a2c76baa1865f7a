// How far a write has come: frames done of the total, timed on a clock
// from the first frame on. One model, shown by whichever face the person
// has: the terminal's progress line or the window's progress dialog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Clock.h"

class WriteProgress {
  public:
    // Starts timing now.
    WriteProgress(const Clock& clock, int totalFrames);

    void FrameWritten(int framesDone) { done_ = framesDone; }

    int Done() const { return done_; }
    int Total() const { return total_; }
    const Clock& Time() const { return clock_; }
    // Since the model was made.
    Clock::Duration Elapsed() const { return clock_.Now() - start_; }
    // Frames per second so far; none before a frame is done in measurable time.
    std::optional<double> FramesPerSecond() const;
    // At the rate so far.
    std::optional<double> SecondsLeft() const;

  private:
    const Clock& clock_;
    Clock::Duration start_;
    int total_;
    int done_ = 0;
};

// "12 s", "3:05", "1:02:03": a duration as a person reads it.
std::string DurationText(double seconds);

// "512 KB", "3.4 MB", "1.20 GB".
std::string SizeText(std::uint64_t bytes);
