// MPEG-4 Part 2 streams say how their colours were made: the visual object
// header that libavcodec writes without a signal description gets one, bit
// for bit as a decoder reads it, and every key frame of a written stream
// carries it; headers that are not of that shape are left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "avi/CompressorRecipes.h"
#include "avi/FourCc.h"
#include "avi/FrameCompressor.h"
#include "avi/Mpeg4VideoSignal.h"
#include "tests/support/DibFrames.h"

namespace {

using avi::Bytes;

// Start codes: visual object sequence (with its profile), visual object,
// video object, picture.
const Bytes kSequence = {0x00, 0x00, 0x01, 0xB0, 0x01};
const Bytes kVisualObject = {0x00, 0x00, 0x01, 0xB5};
const Bytes kVideoObject = {0x00, 0x00, 0x01, 0x00};
const Bytes kPicture = {0x00, 0x00, 0x01, 0xB6, 0x10, 0x60};

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

std::optional<Bytes> Described(const Bytes& packet, const avi::VideoSignal& signal) {
    return avi::WithVideoSignal(packet.data(), packet.size(), signal);
}

constexpr avi::VideoSignal kBt601Limited{
    .fullRange = false, .primaries = 1, .transfer = 2, .matrix = 5};

// Worked out by hand from the header's fields: identifier flag, [version,
// priority,] type 1 (video), signal flag 1, video format 5, range, colour
// flag 1, primaries, transfer, matrix, then a zero bit and ones to the byte.
TEST(Mpeg4VideoSignal, WrittenAsADecoderReadsIt) {
    const struct {
        const char* what;
        Bytes header;  // the fields after the start code, as the encoder wrote them
        avi::VideoSignal signal;
        Bytes described;
    } cases[] = {
        {"libavcodec's header: version 1, priority 1",
         {0x89, 0x13},
         kBt601Limited,
         {0x89, 0x1D, 0x40, 0x40, 0x81, 0x5F}},
        {"no identifier; full range, sRGB transfer, BT.601 matrix",
         {0x09},
         {.fullRange = true, .primaries = 1, .transfer = 13, .matrix = 6},
         {0x0E, 0xE0, 0x21, 0xA0, 0xCF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes tail = Join({kVideoObject, kPicture, {0xAB, 0xCD}});
        const std::optional<Bytes> described =
            Described(Join({kSequence, kVisualObject, c.header, tail}), c.signal);
        ASSERT_TRUE(described);
        EXPECT_EQ(*described, Join({kSequence, kVisualObject, c.described, tail}));
    }
}

// Whatever this reading does not know is left as the encoder wrote it.
TEST(Mpeg4VideoSignal, LeavesOtherHeadersAlone) {
    const struct {
        const char* what;
        Bytes packet;
    } cases[] = {
        {"an inter frame: a picture alone", kPicture},
        {"a visual object after the picture", Join({kPicture, kVisualObject, {0x89, 0x13}})},
        {"the signal already described",
         Join({kVisualObject, {0x89, 0x1D, 0x40, 0x40, 0x81, 0x5F}, kVideoObject})},
        {"a still texture object (type 2)", Join({kVisualObject, {0x89, 0x23}, kVideoObject})},
        {"more fields than the stuffing", Join({kVisualObject, {0x89, 0x13, 0x55}, kVideoObject})},
        {"no stuffing after the fields", Join({kVisualObject, {0x89, 0x10}, kVideoObject})},
        {"the header cut short", Join({kVisualObject, {0x89}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Described(c.packet, kBt601Limited));
    }
}

// Written through the compressor, a key frame every 10 frames: every key
// frame has the described header, and inter frames are as they were.
TEST(Mpeg4VideoSignal, EveryKeyFrameOfAStreamCarriesIt) {
    const avi::CompressorRecipe* recipe = avi::FindRecipe(avi::MakeFourCc("XVID"));
    if (recipe == nullptr) {
        GTEST_SKIP() << "this libavcodec has no MPEG-4 Part 2 encoder";
    }
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    constexpr int kFrames = 25;
    avi::CompressionSettings settings = avi::DefaultCompressionSettings();
    settings.keyFrameEvery = 10;
    const std::uint32_t rowBytes = testsupport::DibRowBytes(kWidth);
    const avi::DibFrameFormat format{
        .width = kWidth, .height = kHeight, .rowBytes = rowBytes, .imageBytes = rowBytes * kHeight};
    const auto compressor = avi::MakeFrameCompressor(*recipe, settings, format);
    const Bytes described = Join({kVisualObject, {0x89, 0x1D, 0x40, 0x40, 0x81, 0x5F}});
    std::vector<bool> keyFrames;
    std::vector<bool> carriesIt;
    const avi::FrameSink keep = [&](const avi::CompressedFrame& frame) {
        keyFrames.push_back(frame.keyFrame);
        carriesIt.push_back(std::search(frame.data, frame.data + frame.size, described.begin(),
                                        described.end()) != frame.data + frame.size);
    };
    const auto pictures = testsupport::MovingDibFrames(kWidth, kHeight, kFrames);
    for (int position = 0; position < kFrames; ++position) {
        compressor->Compress(pictures[position].data(), position, false, keep);
    }
    compressor->Drain(keep);
    ASSERT_EQ(keyFrames.size(), static_cast<std::size_t>(kFrames));
    EXPECT_EQ(std::count(keyFrames.begin(), keyFrames.end(), true), 3);
    EXPECT_EQ(carriesIt, keyFrames);
}

}  // namespace
