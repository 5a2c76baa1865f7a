#include "Resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <numbers>
#include <vector>

namespace {

// Weights are whole numbers of 1 / 2^14 that add up to exactly 2^14.
constexpr int kWeightBits = 14;
constexpr std::int64_t kWeightOne = std::int64_t{1} << kWeightBits;
constexpr int kChannels = 3;

// The input samples each output sample of one side mixes: output i takes
// count[i] samples from first[i] on, with weights[i * most + k].
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::int32_t> weights;
    int most = 0;
};

double Sinc(double x) {
    if (x == 0.0) {
        return 1.0;
    }
    const double angle = std::numbers::pi * x;
    return std::sin(angle) / angle;
}

double KernelAt(ResampleKernel kernel, double x) {
    x = std::fabs(x);
    switch (kernel) {
        case ResampleKernel::Lanczos3:
            return x < 3.0 ? Sinc(x) * Sinc(x / 3.0) : 0.0;
        case ResampleKernel::CatmullRom:
            if (x < 1.0) {
                return (1.5 * x - 2.5) * x * x + 1.0;
            }
            return x < 2.0 ? ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0 : 0.0;
        case ResampleKernel::Area:
            break;
    }
    return x < 0.5 ? 1.0 : 0.0;
}

double KernelRadius(ResampleKernel kernel) {
    switch (kernel) {
        case ResampleKernel::Lanczos3:
            return 3.0;
        case ResampleKernel::CatmullRom:
            return 2.0;
        case ResampleKernel::Area:
            break;
    }
    return 0.5;
}

// Whole-number weights in proportion to exact, adding up to kWeightOne: the
// rounding's remainder goes to the largest weight.
void Quantise(const std::vector<double>& exact, std::int32_t* weights) {
    double total = 0;
    for (const double weight : exact) {
        total += weight;
    }
    std::int64_t sum = 0;
    std::size_t largest = 0;
    for (std::size_t k = 0; k < exact.size(); ++k) {
        weights[k] = static_cast<std::int32_t>(std::lround(exact[k] / total * kWeightOne));
        sum += weights[k];
        if (exact[k] > exact[largest]) {
            largest = k;
        }
    }
    weights[largest] += static_cast<std::int32_t>(kWeightOne - sum);
}

// Output i covers [i, i + 1) x scale of the input; Area weighs each input
// sample by how much of it that span covers, the other kernels by their
// value at its centre, widened by the factor when shrinking so that they
// also smooth away what the smaller picture cannot hold.
Taps TapsFor(int in, int out, ResampleKernel kernel) {
    const double scale = static_cast<double>(in) / out;
    const double widen = std::max(scale, 1.0);
    const double radius = kernel == ResampleKernel::Area ? scale / 2 : KernelRadius(kernel) * widen;
    Taps taps;
    taps.most = static_cast<int>(std::ceil(radius * 2)) + 2;
    taps.first.resize(static_cast<std::size_t>(out));
    taps.count.resize(static_cast<std::size_t>(out));
    taps.weights.assign(static_cast<std::size_t>(out) * static_cast<std::size_t>(taps.most), 0);
    std::vector<double> exact;
    for (int i = 0; i < out; ++i) {
        const double centre = (i + 0.5) * scale;
        const int low = std::clamp(static_cast<int>(std::floor(centre - radius)), 0, in - 1);
        const int high = std::clamp(static_cast<int>(std::ceil(centre + radius)), low + 1, in);
        exact.clear();
        for (int x = low; x < high; ++x) {
            if (kernel == ResampleKernel::Area) {
                const double from = std::max<double>(x, centre - radius);
                const double to = std::min<double>(x + 1, centre + radius);
                exact.push_back(std::max(0.0, to - from));
            } else {
                exact.push_back(KernelAt(kernel, (x + 0.5 - centre) / widen));
            }
        }
        // Trailing samples of no weight are left out.
        while (exact.size() > 1 && exact.back() == 0.0) {
            exact.pop_back();
        }
        int start = low;
        while (exact.size() > 1 && exact.front() == 0.0) {
            exact.erase(exact.begin());
            ++start;
        }
        taps.first[static_cast<std::size_t>(i)] = start;
        taps.count[static_cast<std::size_t>(i)] = static_cast<int>(exact.size());
        Quantise(exact, &taps.weights[static_cast<std::size_t>(i) * taps.most]);
    }
    return taps;
}

// The stored 8-bit values as 16-bit working samples, and back.
struct Light {
    std::array<std::uint16_t, 256> decode{};
    std::vector<std::uint8_t> encode;  // by 16-bit sample
};

double SrgbToLinear(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

Light LinearLight() {
    Light light;
    for (int v = 0; v < 256; ++v) {
        light.decode[static_cast<std::size_t>(v)] =
            static_cast<std::uint16_t>(std::lround(SrgbToLinear(v / 255.0) * 65535));
    }
    // Each sample to the stored value whose light is nearest: the boundary
    // between v and v + 1 is the light of v + 1/2.
    light.encode.resize(65536);
    int value = 0;
    for (int sample = 0; sample < 65536; ++sample) {
        while (value < 255 && sample >= SrgbToLinear((value + 0.5) / 255.0) * 65535) {
            ++value;
        }
        light.encode[static_cast<std::size_t>(sample)] = static_cast<std::uint8_t>(value);
    }
    return light;
}

Light StoredValues() {
    Light light;
    for (int v = 0; v < 256; ++v) {
        light.decode[static_cast<std::size_t>(v)] = static_cast<std::uint16_t>(v * 257);
    }
    light.encode.resize(65536);
    for (int sample = 0; sample < 65536; ++sample) {
        light.encode[static_cast<std::size_t>(sample)] =
            static_cast<std::uint8_t>((sample + 128) / 257);
    }
    return light;
}

const Light& LightFor(bool linear) {
    static const Light linearLight = LinearLight();
    static const Light storedValues = StoredValues();
    return linear ? linearLight : storedValues;
}

std::uint16_t Clamped(std::int64_t sum) {
    const std::int64_t value = (sum + kWeightOne / 2) >> kWeightBits;
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, 65535));
}

// One input row filtered across into out (taps.first.size() pixels).
void FilterRow(const std::uint8_t* row, int width, const Light& light, const Taps& taps,
               std::vector<std::uint16_t>& samples, std::uint16_t* out) {
    for (int i = 0; i < width * kChannels; ++i) {
        samples[static_cast<std::size_t>(i)] = light.decode[row[i]];
    }
    const std::size_t outWidth = taps.first.size();
    for (std::size_t x = 0; x < outWidth; ++x) {
        const std::int32_t* weights = &taps.weights[x * taps.most];
        const std::uint16_t* from = &samples[static_cast<std::size_t>(taps.first[x]) * kChannels];
        std::int64_t sums[kChannels] = {};
        for (int k = 0; k < taps.count[x]; ++k) {
            for (int c = 0; c < kChannels; ++c) {
                sums[c] += std::int64_t{weights[k]} * from[k * kChannels + c];
            }
        }
        for (int c = 0; c < kChannels; ++c) {
            out[x * kChannels + c] = Clamped(sums[c]);
        }
    }
}

}  // namespace

ResampleFilter FrameScaleFilter() {
    return {};
}

QImage Resample(const QImage& image, QSize size, const ResampleFilter& filter) {
    const int inWidth = image.width();
    const int inHeight = image.height();
    const auto kernelFor = [&](int in, int out) {
        return out < in ? filter.shrink : filter.enlarge;
    };
    const Taps across = TapsFor(inWidth, size.width(), kernelFor(inWidth, size.width()));
    const Taps down = TapsFor(inHeight, size.height(), kernelFor(inHeight, size.height()));
    QImage scaled(size, image.format());
    if (scaled.isNull()) {
        throw std::bad_alloc();
    }
    const Light& light = LightFor(filter.linearLight);
    const std::size_t rowSamples = static_cast<std::size_t>(size.width()) * kChannels;
    // The rows filtered across that the current output row mixes, row r in
    // slot r % down.most: the rows an output row takes follow each other
    // and only move down.
    std::vector<std::uint16_t> ring(rowSamples * static_cast<std::size_t>(down.most));
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(inWidth) * kChannels);
    int nextRow = 0;
    for (int y = 0; y < size.height(); ++y) {
        const int first = down.first[static_cast<std::size_t>(y)];
        const int count = down.count[static_cast<std::size_t>(y)];
        nextRow = std::max(nextRow, first);
        for (; nextRow < first + count; ++nextRow) {
            FilterRow(image.constScanLine(nextRow), inWidth, light, across, samples,
                      &ring[static_cast<std::size_t>(nextRow % down.most) * rowSamples]);
        }
        const std::int32_t* weights = &down.weights[static_cast<std::size_t>(y) * down.most];
        std::uint8_t* out = scaled.scanLine(y);
        for (std::size_t i = 0; i < rowSamples; ++i) {
            std::int64_t sum = 0;
            for (int k = 0; k < count; ++k) {
                const std::size_t slot = static_cast<std::size_t>((first + k) % down.most);
                sum += std::int64_t{weights[k]} * ring[slot * rowSamples + i];
            }
            out[i] = light.encode[Clamped(sum)];
        }
    }
    return scaled;
}
