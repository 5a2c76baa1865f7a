#pragma once

#include <QImage>
#include <cstdint>
#include <string_view>

namespace presets {

// A small linear congruential generator: the pictures must come out byte for byte the same
// on every run and with every standard library, which rules out std::uniform_*_distribution.
class Lcg {
  public:
    explicit Lcg(std::uint32_t seed) : state_(seed) {}

    std::uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;  // the low bits of an LCG cycle too quickly to be useful
    }
    // Uniform in [lo, hi).
    double Uniform(double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(Next()) / static_cast<double>(1u << 24);
    }

  private:
    std::uint32_t state_;
};

struct CameraLook {
    std::uint32_t noiseSeed;
    int noiseAmplitude;  // each pixel moves by up to this many grey levels either way
    bool scanlines;      // darken every other row, as an interlaced analogue camera does
    double vignette;     // 0 = none; fraction of brightness lost in the corners
};

// Turns a drawn colour picture into an 8-bit grey frame with sensor noise and, optionally,
// the interlace lines and dark corners of a cheap surveillance camera.
QImage ToGreyFrame(const QImage& drawn, const CameraLook& look);

// Burns a surveillance-camera text stamp (digits, '-', ':' and spaces) into a grey frame:
// white blocky characters with a black outline, as video overlay chips draw them.
void BurnStamp(QImage& grey, int left, int top, std::string_view text);

}  // namespace presets
