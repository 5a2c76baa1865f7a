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

}  // namespace

FrameBudget::FrameBudget(const CompressionSettings& settings)
    : bitsPerSecond_(std::int64_t{settings.bytesPerSecond} * kBitsPerByte),
      framesPerSecond_(settings.scale != 0 ? static_cast<double>(settings.rate) / settings.scale
                                           : 0.0) {}

std::int64_t FrameBudget::FrameBits() const {
    if (framesPerSecond_ <= 0) {
        return std::max<std::int64_t>(bitsPerSecond_, 1);
    }
    return std::max<std::int64_t>(
        static_cast<std::int64_t>(std::floor(bitsPerSecond_ / framesPerSecond_)), 1);
}

std::int64_t FrameBudget::UnusedBits(std::int64_t spentBytes, std::int64_t frames) const {
    // In floating point: frames x bits per second x scale outgrows 64 bits
    // for long streams at high rates, and a bit either way does not matter.
    const double allowed = framesPerSecond_ > 0 ? frames * (bitsPerSecond_ / framesPerSecond_)
                                                : double(frames) * bitsPerSecond_;
    return static_cast<std::int64_t>(std::floor(allowed - double(spentBytes) * kBitsPerByte));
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
    // own, each with its own copy of the bucket, so none of them holds the
    // stream's rate and all crunch earlier than needed. One thread keeps one
    // bucket. Encoders that offer frame threads are intra-only, and their
    // frames come out byte for byte as with one thread, so a rate the
    // quality never reaches still leaves the file as it is without one.
    // Slice threads share one rate control and stay as chosen; so do an
    // encoder's own threads (x264's), which one rate control serves.
    const bool frameThreads = context.codec != nullptr &&
                              (context.codec->capabilities & AV_CODEC_CAP_FRAME_THREADS) != 0 &&
                              (context.thread_type & FF_THREAD_FRAME) != 0;
    if (frameThreads) {
        context.thread_count = 1;
    }
}

}  // namespace avi
