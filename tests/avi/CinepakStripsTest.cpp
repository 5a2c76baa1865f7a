// Cinepak frames keep every strip under 64 KB, which readers that take a
// strip's size as 16 bits need (the platform's own AVI library decodes a
// larger one black): a key frame of noise, the costliest picture there is,
// too large for one strip, comes out in strips that each fit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "avi/CompressorRecipes.h"
#include "avi/FourCc.h"
#include "avi/FrameCompressor.h"
#include "tests/support/DibFrames.h"

namespace {

constexpr std::size_t kFrameHeaderBytes = 10;
constexpr std::size_t kStripHeaderBytes = 12;

std::uint32_t Read24(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 16) | (std::uint32_t{bytes[1]} << 8) | bytes[2];
}

// Every byte of every pixel from a fixed pseudo-random sequence.
testsupport::DibFrame Noise(std::uint32_t rowBytes, int height) {
    testsupport::DibFrame dib(static_cast<std::size_t>(rowBytes) * height);
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : dib) {
        state = state * 1103515245U + 12345U;
        byte = static_cast<std::uint8_t>(state >> 23);
    }
    return dib;
}

// The frame's strip sizes as its headers give them: flags and 24-bit frame
// size, width, height and strip count, then each strip's 8-bit kind and
// 24-bit size (header included) before its contents.
std::vector<std::uint32_t> StripSizes(const std::vector<std::uint8_t>& frame) {
    std::vector<std::uint32_t> sizes;
    if (frame.size() < kFrameHeaderBytes || Read24(&frame[1]) != frame.size()) {
        ADD_FAILURE() << "not a Cinepak frame of " << frame.size() << " bytes";
        return sizes;
    }
    const unsigned strips = (unsigned{frame[8]} << 8) | frame[9];
    std::size_t offset = kFrameHeaderBytes;
    for (unsigned strip = 0; strip < strips; ++strip) {
        if (offset + kStripHeaderBytes > frame.size()) {
            ADD_FAILURE() << "strip " << strip << " starts past the frame";
            break;
        }
        sizes.push_back(Read24(&frame[offset + 1]));
        offset += sizes.back();
    }
    EXPECT_EQ(offset, frame.size()) << "the strips do not fill the frame";
    return sizes;
}

TEST(CinepakStrips, EachUnder64KilobytesInAKeyFrameOfNoise) {
    const avi::CompressorRecipe* recipe = avi::FindRecipe(avi::MakeFourCc("cvid"));
    if (recipe == nullptr) {
        GTEST_SKIP() << "this libavcodec has no Cinepak encoder";
    }
    constexpr int kWidth = 512;
    constexpr int kHeight = 512;
    const std::uint32_t rowBytes = testsupport::DibRowBytes(kWidth);
    const avi::DibFrameFormat format{
        .width = kWidth, .height = kHeight, .rowBytes = rowBytes, .imageBytes = rowBytes * kHeight};
    const auto compressor =
        avi::MakeFrameCompressor(*recipe, avi::DefaultCompressionSettings(), format);
    std::vector<std::vector<std::uint8_t>> frames;
    const avi::FrameSink keep = [&frames](const avi::CompressedFrame& frame) {
        EXPECT_TRUE(frame.keyFrame);
        frames.emplace_back(frame.data, frame.data + frame.size);
    };
    compressor->Compress(Noise(rowBytes, kHeight).data(), 0, true, keep);
    compressor->Drain(keep);
    ASSERT_EQ(frames.size(), 1U);
    // Over 64 KB in all: one strip could not hold it.
    EXPECT_GT(frames[0].size(), 0x10000U);
    RecordProperty("bytes", std::to_string(frames[0].size()));
    const std::vector<std::uint32_t> sizes = StripSizes(frames[0]);
    EXPECT_GE(sizes.size(), 2U);
    for (const std::uint32_t size : sizes) {
        EXPECT_LT(size, 0x10000U);
    }
}

}  // namespace
