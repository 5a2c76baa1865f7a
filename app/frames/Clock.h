// The time a write goes by: when its progress shows, how often the window
// takes its events while frames are written, the rate and the time left.
// Every such decision reads a Clock, so that tests decide what time it is.
#pragma once

#include <chrono>

class Clock {
  public:
    using Duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;
    // Time since a fixed point of this clock's own; never goes back.
    virtual Duration Now() const = 0;
};

// The system's monotonic clock.
const Clock& SteadyClock();

// Seconds as a double, for rates and what a person reads.
inline double SecondsOf(Clock::Duration duration) {
    return std::chrono::duration<double>(duration).count();
}
