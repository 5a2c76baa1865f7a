// Clocks that tests set: time passes only as a test says, so that what a
// write shows (its progress dialog, its progress line) and when does not
// depend on how fast the machine is or how busy.
#pragma once

#include <atomic>

#include "app/frames/Clock.h"

namespace testclocks {

// Stands still until the test moves it.
class ManualClock final : public Clock {
  public:
    Duration Now() const override { return Duration(now_.load()); }
    void Advance(Duration by) { now_ += by.count(); }

  private:
    std::atomic<Duration::rep> now_{0};
};

// Moves on by step each time it is read: time passes with the work done,
// the same on every machine.
class SteppingClock final : public Clock {
  public:
    explicit SteppingClock(Duration step) : step_(step.count()) {}
    Duration Now() const override { return Duration(now_.fetch_add(step_) + step_); }

  private:
    Duration::rep step_;
    mutable std::atomic<Duration::rep> now_{0};
};

}  // namespace testclocks
