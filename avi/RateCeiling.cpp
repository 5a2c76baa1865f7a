#include "RateCeiling.h"

#include <algorithm>
#include <climits>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace avi {
namespace {

constexpr std::int64_t kBitsPerByte = 8;
// Some encoders take the rate and the bucket in whole kbit and truncate
// (libx264: a bucket under 1000 bits switches its buffer off, a rate under
// 1000 bit/s makes it ignore the bucket). Rates that low are far below what
// any frame can be coded in, so holding them at one kbit costs nothing.
constexpr std::int64_t kKilobit = 1000;

std::int64_t RoundUpToKilobit(std::int64_t bits) {
    return (std::max(bits, kKilobit) + kKilobit - 1) / kKilobit * kKilobit;
}

int ClampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX));
}

// Budgets are worked out in floating point: frames x a frame's share
// outgrows 64 bits for long streams at high rates, and a bit either way
// does not matter. Back to integers only within range.
std::int64_t ToBits(double bits) {
    constexpr double kLimit = 1e18;  // far beyond any bucket, far inside 64 bits
    return static_cast<std::int64_t>(std::floor(std::clamp(bits, -kLimit, kLimit)));
}

// libavcodec's MPEG family refills its bucket by a frame's share in an int:
// a share above 2^31 bits overflows and makes it crunch every frame for
// nothing (4 GB/s at 10 fps, 300 MB/s at one frame a second). A share is
// held to 2^30 bits (128 MiB) instead, which only frames of pictures many
// thousand pixels wide at the finest quality could reach.
constexpr double kLargestFrameBits = 1 << 30;

double SecondsPerFrame(const CompressionSettings& settings) {
    // A stream without a rate counts one frame a second.
    return settings.rate != 0 ? static_cast<double>(settings.scale) / settings.rate : 1.0;
}

}  // namespace

FrameBudget::FrameBudget(const CompressionSettings& settings)
    : bitsPerSecond_(std::min(std::int64_t{settings.bytesPerSecond} * kBitsPerByte,
                              ToBits(kLargestFrameBits / SecondsPerFrame(settings)))),
      bitsPerFrame_(std::min(static_cast<double>(bitsPerSecond_) * SecondsPerFrame(settings),
                             kLargestFrameBits)) {}

std::int64_t FrameBudget::FrameBits() const {
    return std::max<std::int64_t>(ToBits(bitsPerFrame_), 1);
}

std::int64_t FrameBudget::UnusedBits(std::int64_t spentBytes, std::int64_t frames) const {
    return ToBits(static_cast<double>(frames) * bitsPerFrame_ -
                  static_cast<double>(spentBytes) * kBitsPerByte);
}

bool FrameBudget::Allows(std::int64_t spentBytes, std::int64_t frames) const {
    return UnusedBits(spentBytes, frames) >= 0;
}

RateCeiling OneSecondCeiling(const FrameBudget& budget) {
    const std::int64_t frame = budget.FrameBits();
    return {.bitsPerSecond = budget.BitsPerSecond(),
            .bufferBits = std::max(budget.BitsPerSecond(), frame),
            .initialBits = frame};
}

RateCeiling RestartCeiling(const FrameBudget& budget, std::int64_t unusedBits) {
    const std::int64_t initial = std::max<std::int64_t>(unusedBits, 0) + budget.FrameBits();
    return {.bitsPerSecond = budget.BitsPerSecond(),
            .bufferBits = std::max(budget.FrameBits(), initial),
            .initialBits = initial};
}

void ApplyRateCeiling(const RateCeiling& ceiling, AVCodecContext& context) {
    context.rc_max_rate = std::max(ceiling.bitsPerSecond, kKilobit);
    context.rc_min_rate = 0;
    // Rounding the bucket up only lets quiet frames save a little more; the
    // initial fill, which is what holds the rate, stays exact.
    const int buffer = ClampToInt(RoundUpToKilobit(ceiling.bufferBits));
    context.rc_buffer_size = buffer;
    context.rc_initial_buffer_occupancy = std::min(ClampToInt(ceiling.initialBits), buffer);
    // An average target would steer the encoder towards the rate rather than
    // hold it as a ceiling: x264 leaves constant quality for it, and the
    // MPEG family finds it "impossible" beside a maximum of the same value
    // (its default of 200 kbit/s even exceeds rates under 24 KB/s).
    context.bit_rate = 0;
    // A frame may use all the bucket holds, not the default share of it.
    context.rc_max_available_vbv_use = 1.0f;

    // libavcodec's frame threads encode every n-th frame in a context of its
    // own, each with a bucket of its own: what one thread's quiet frames
    // save cannot pay for another's costly ones, so frames are crunched
    // that the stream's rate allows. One thread keeps one bucket. Encoders
    // that offer frame threads are intra-only, and their frames come out
    // byte for byte as with one thread, so a rate the quality never reaches
    // still leaves the file as it is without one. Slice threads share one
    // rate control and stay as chosen. An encoder's own threads (x264's)
    // serve one rate control too, but with a bucket its decisions depend on
    // how the threads happen to interleave: the same frames and settings
    // gave a different file on every run. One thread writes the same file
    // every time.
    const bool frameThreads = context.codec != nullptr &&
                              (context.codec->capabilities & AV_CODEC_CAP_FRAME_THREADS) != 0 &&
                              (context.thread_type & FF_THREAD_FRAME) != 0;
    const bool ownThreads =
        context.codec != nullptr && (context.codec->capabilities & AV_CODEC_CAP_OTHER_THREADS) != 0;
    if (frameThreads || ownThreads) {
        context.thread_count = 1;
    }
}

}  // namespace avi
