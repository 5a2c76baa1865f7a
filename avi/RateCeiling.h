// A data rate held as a ceiling over the chosen quality: the encoder keeps
// its quality target, and a frame is made coarser only where the stream
// would otherwise spend more than the rate allows. Internal to the core.
//
// The rule kept is cumulative: after any number n of frames, the frames
// written so far hold at most n frame budgets (rate / frame rate each). A
// key frame may use what the frames before it saved; nothing may be spent
// in advance.
#pragma once

#include <cstdint>

#include "FrameCompressor.h"

struct AVCodecContext;

namespace avi {

// The budget arithmetic of one stream's data rate.
class FrameBudget {
  public:
    explicit FrameBudget(const CompressionSettings& settings);

    std::int64_t BitsPerSecond() const { return bitsPerSecond_; }
    // One frame's share, at least one bit.
    std::int64_t FrameBits() const;
    // Whether frames worth spentBytes keep the rule after frames frames.
    bool Allows(std::int64_t spentBytes, std::int64_t frames) const;
    // What frames frames may still spend after spentBytes, in bits; negative
    // when the rule is already broken.
    std::int64_t UnusedBits(std::int64_t spentBytes, std::int64_t frames) const;

  private:
    std::int64_t bitsPerSecond_;
    double bitsPerFrame_;
};

// The leaky bucket ("video buffering verifier") handed to an encoder's own
// rate control: it fills by bitsPerSecond, holds at most bufferBits, and
// starts with initialBits. Starting with exactly what may be spent so far is
// what enforces the cumulative rule after every frame; the bucket's size
// only limits how much quiet frames may save for later.
struct RateCeiling {
    std::int64_t bitsPerSecond = 0;
    std::int64_t bufferBits = 0;
    std::int64_t initialBits = 0;
};

// For encoders whose rate control re-encodes a frame that overflows the
// bucket at a coarser quantiser (libavcodec's MPEG family): a bucket of one
// second that starts with one frame's budget.
RateCeiling OneSecondCeiling(const FrameBudget& budget);

// For an encoder opened in mid-stream after its predecessor overshot: a
// bucket of one frame that starts with what the stream has not spent yet
// plus the coming frame's share.
RateCeiling RestartCeiling(const FrameBudget& budget, std::int64_t unusedBits);

// Sets the bucket on an encoder that has its quality set and is not yet
// open. Quality, key frames and the rest stay as they are; the average
// bit rate is cleared, since it would steer the encoder towards the rate
// instead of holding it as a ceiling. Call it last before opening: it also
// takes back thread settings under which one bucket cannot be kept.
void ApplyRateCeiling(const RateCeiling& ceiling, AVCodecContext& context);

}  // namespace avi
