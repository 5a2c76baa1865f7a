// Data rates and frame rates at the ends of their ranges reach the encoders
// as settings they open with and keep: a rate no frame can reach leaves the
// frames as without a rate, one below every frame still gives all frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "avi/CompressorRecipes.h"
#include "avi/Compressors.h"
#include "avi/FrameCompressor.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFrames = 3;

using Frames = std::vector<std::vector<std::uint8_t>>;

Frames Compress(const avi::CompressorRecipe& recipe, const avi::CompressionSettings& settings) {
    avi::DibFrameFormat format;
    format.width = kWidth;
    format.height = kHeight;
    format.rowBytes = kWidth * 3;
    format.imageBytes = format.rowBytes * kHeight;
    std::vector<std::uint8_t> dib(format.imageBytes);
    for (std::size_t i = 0; i < dib.size(); ++i) {
        dib[i] = static_cast<std::uint8_t>(i * 7 % 251);
    }
    Frames frames;
    const avi::FrameSink keep = [&frames](const avi::CompressedFrame& frame) {
        frames.emplace_back(frame.data, frame.data + frame.size);
    };
    try {
        const auto compressor = avi::MakeFrameCompressor(recipe, settings, format);
        for (int i = 0; i < kFrames; ++i) {
            compressor->Compress(dib.data(), i, false, keep);
        }
        compressor->Drain(keep);
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
    return frames;
}

TEST(DataRateLimits, ExtremeRatesKeepTheirPromise) {
    constexpr std::uint32_t kMost = UINT32_MAX;
    const struct {
        std::uint32_t bytesPerSecond;
        std::uint32_t rate;  // frames per second as rate / scale
        std::uint32_t scale;
    } cases[] = {
        {1, 25, 1},        {1, 65535, 1},      // below every frame
        {kMost, 25, 1},    {kMost, 1, 1},      // beyond every frame
        {kMost, 1, 600},   {300 << 20, 1, 1},  // and beyond an int of bits per frame
        {kMost, 65535, 1}, {1 << 20, 30000, 1001},
    };
    for (const avi::CompressorInfo& compressor : avi::AvailableCompressors()) {
        if (!compressor.usesDataRate) {
            continue;
        }
        const avi::CompressorRecipe* recipe = avi::FindRecipe(compressor.handler);
        ASSERT_NE(recipe, nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(compressor.displayName + ", " + std::to_string(c.bytesPerSecond) +
                         " B/s at " + std::to_string(c.rate) + "/" + std::to_string(c.scale));
            avi::CompressionSettings settings;
            settings.quality = avi::kDefaultQuality;
            settings.rate = c.rate;
            settings.scale = c.scale;
            const Frames plain = Compress(*recipe, settings);
            settings.bytesPerSecond = c.bytesPerSecond;
            const Frames capped = Compress(*recipe, settings);
            EXPECT_EQ(capped.size(), static_cast<std::size_t>(kFrames));
            if (c.bytesPerSecond >= 1 << 20) {  // more than any of these frames needs
                EXPECT_TRUE(capped == plain);
            }
        }
    }
}

}  // namespace
