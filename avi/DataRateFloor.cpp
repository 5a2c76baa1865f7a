#include "DataRateFloorMeasure.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "CompressorRecipes.h"
#include "FrameCompressor.h"

namespace avi {
namespace {

// Far below the smallest frame of every compressor at any frame size, so
// the data rate forces the coarsest setting.
constexpr std::uint32_t kNegligibleBytesPerSecond = 1;

// The same numbers on every run and platform.
class XorShift {
  public:
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Uniform in [-1, 1].
    double Signed() { return static_cast<double>(Next()) / UINT32_MAX * 2.0 - 1.0; }

  private:
    std::uint32_t state_ = 2463534242u;
};

// Smooth random values on a grid of cells, read between grid points by
// bilinear interpolation.
class ValueNoise {
  public:
    ValueNoise(int width, int height, int cell, XorShift& random)
        : cell_(cell), columns_(width / cell + 2), rows_(height / cell + 2) {
        values_.resize(static_cast<std::size_t>(columns_) * rows_);
        for (double& value : values_) {
            value = random.Signed();
        }
    }

    double At(int x, int y) const {
        const int cx = x / cell_;
        const int cy = y / cell_;
        const double fx = double(x % cell_) / cell_;
        const double fy = double(y % cell_) / cell_;
        const double top = Lerp(Value(cx, cy), Value(cx + 1, cy), fx);
        const double bottom = Lerp(Value(cx, cy + 1), Value(cx + 1, cy + 1), fx);
        return Lerp(top, bottom, fy);
    }

  private:
    static double Lerp(double a, double b, double t) { return a + (b - a) * t; }
    double Value(int cx, int cy) const {
        return values_[static_cast<std::size_t>(cy) * columns_ + cx];
    }

    int cell_;
    int columns_;
    int rows_;
    std::vector<double> values_;
};

// A picture with detail at every scale, as in photographs (octaves of
// value noise, the coarse ones strongest), some colour, and a camera's
// grain. The amplitude that every octave keeps is set so that at the
// coarsest setting the picture costs at least as much as each of the preset
// pictures (drawings in colour, camera frames in grey with grain and
// interlace lines) with every compressor that takes a data rate.
std::vector<std::uint8_t> CameraLikePicture(const DibFrameFormat& format) {
    constexpr int kCoarsestCell = 64;
    constexpr int kFinestCell = 2;
    constexpr double kShapes = 90.0;  // grey levels either way, coarsest octave on top of kDetail
    constexpr double kDetail = 45.0;  // grey levels either way in every octave
    constexpr double kGrain = 10.0;   // grey levels either way, per pixel
    XorShift random;
    std::vector<ValueNoise> brightness;
    std::vector<double> amplitudes;
    for (int cell = kCoarsestCell; cell >= kFinestCell; cell /= 2) {
        brightness.emplace_back(format.width, format.height, cell, random);
        amplitudes.push_back(kShapes * cell / kCoarsestCell + kDetail);
    }
    const ValueNoise redness(format.width, format.height, kCoarsestCell / 2, random);
    const ValueNoise blueness(format.width, format.height, kCoarsestCell / 2, random);

    std::vector<std::uint8_t> dib(format.imageBytes, 0);
    for (int y = 0; y < format.height; ++y) {
        std::uint8_t* row = dib.data() + static_cast<std::size_t>(y) * format.rowBytes;
        for (int x = 0; x < format.width; ++x) {
            double level = 128.0;
            for (std::size_t octave = 0; octave < brightness.size(); ++octave) {
                level += amplitudes[octave] * brightness[octave].At(x, y);
            }
            level += kGrain * random.Signed();
            const double red = 40.0 * redness.At(x, y);
            const double blue = 40.0 * blueness.At(x, y);
            const auto channel = [](double value) {
                return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
            };
            row[x * 3 + 0] = channel(level + blue);
            row[x * 3 + 1] = channel(level - (red + blue) / 2);
            row[x * 3 + 2] = channel(level + red);
        }
    }
    return dib;
}

}  // namespace

std::uint32_t MeasureDataRateFloor(FourCc handler, int width, int height, std::uint32_t rate,
                                   std::uint32_t scale, const std::uint8_t* picture) {
    const CompressorRecipe* recipe = FindRecipe(handler);
    if (recipe == nullptr || recipe->rateControl == RateControl::None || width <= 0 ||
        height <= 0 || rate == 0 || scale == 0 ||
        !FrameSizeRefusal(*recipe, width, height).empty()) {
        return 0;
    }
    DibFrameFormat format;
    format.width = width;
    format.height = height;
    format.rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    format.imageBytes = format.rowBytes * static_cast<std::uint32_t>(height);

    std::vector<std::uint8_t> generated;
    if (picture == nullptr) {
        generated = CameraLikePicture(format);
        picture = generated.data();
    }
    CompressionSettings settings;
    settings.quality = 0;
    settings.bytesPerSecond = kNegligibleBytesPerSecond;
    settings.rate = rate;
    settings.scale = scale;
    const auto compressor = MakeFrameCompressor(*recipe, settings, format);
    std::uint32_t firstFrame = 0;
    const FrameSink keepFirst = [&firstFrame](const CompressedFrame& frame) {
        if (frame.position == 0) {
            firstFrame = frame.size;
        }
    };
    compressor->Compress(picture, 0, true, keepFirst);
    compressor->Drain(keepFirst);
    const double bytesPerSecond = std::ceil(static_cast<double>(firstFrame) * rate / scale);
    return static_cast<std::uint32_t>(std::min<double>(bytesPerSecond, UINT32_MAX));
}

}  // namespace avi
