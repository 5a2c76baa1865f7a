/*
 * Supplies one process-wide Clock that reads std::chrono::steady_clock.
 */
#include "Clock.h"

namespace {

class Steady final : public Clock {
  public:
    Duration Now() const override { return std::chrono::steady_clock::now().time_since_epoch(); }
};

}  // namespace

const Clock& SteadyClock() {
    static const Steady clock;
    return clock;
}
