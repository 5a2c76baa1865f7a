#include "avi/Compressors.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "avi/AviRecords.h"
#include "avi/CompressorRecipes.h"
#include "avi/FourCc.h"
#include "avi/FrameCompressor.h"
#include "avi/LittleEndian.h"
#include "tests/support/HandlerNames.h"

namespace {

using avi::AvailableCompressors;
using avi::FindCompressor;
using avi::FourCc;
using avi::MakeFourCc;

TEST(Compressors, FullFramesComeFirstAndEveryEntryIsFoundByItsHandler) {
    const auto& compressors = AvailableCompressors();
    ASSERT_FALSE(compressors.empty());
    EXPECT_EQ(compressors.front().displayName, "Full Frames (Uncompressed)");
    EXPECT_TRUE(compressors.front().lossless);

    std::set<FourCc> handlers;
    std::set<std::string> names;
    for (const auto& compressor : compressors) {
        EXPECT_TRUE(handlers.insert(compressor.handler).second) << compressor.displayName;
        EXPECT_TRUE(names.insert(compressor.displayName).second) << compressor.displayName;
        EXPECT_EQ(FindCompressor(compressor.handler), &compressor) << compressor.displayName;
    }
}

TEST(Compressors, UnknownHandlersAreNotFound) {
    EXPECT_EQ(FindCompressor(0), nullptr);
    EXPECT_EQ(FindCompressor(MakeFourCc("zzzz")), nullptr);
}

// Whatever the list offers can be used: the recipe is found by its handler,
// its encoder opens on a frame of the writer's kind, compresses it into a
// key frame, and the stored format names the handler (uncompressed frames
// are stored as BI_RGB, compression 0).
class ListedCompressor : public testing::TestWithParam<FourCc> {};

TEST_P(ListedCompressor, EncodesAKeyFrameUnderItsHandler) {
    constexpr int kSide = 16;  // a multiple of every codec's block size
    const avi::DibFrameFormat format{kSide, kSide, kSide * 3, kSide * kSide * 3};
    std::vector<std::uint8_t> dib(format.imageBytes);
    for (std::size_t i = 0; i < dib.size(); ++i) {
        dib[i] = static_cast<std::uint8_t>(i * 7);
    }
    const avi::CompressorRecipe* recipe = avi::FindRecipe(GetParam());
    ASSERT_NE(recipe, nullptr);
    avi::CompressionSettings settings;
    settings.quality = avi::kDefaultQuality;
    const auto compressor = avi::MakeFrameCompressor(*recipe, settings, format);
    const FourCc stored = recipe->encoderName == nullptr ? 0 : GetParam();
    EXPECT_EQ(compressor->Handler(), stored);
    const avi::Bytes& header = compressor->StoredFormat();
    ASSERT_GE(header.size(), avi::kBitmapInfoHeaderSize);
    EXPECT_EQ(avi::ReadU32(header.data() + avi::bitmap_field::kCompression), stored);

    // The frame's bytes live only while the sink runs; what they were is
    // kept by value.
    std::vector<avi::CompressedFrame> frames;
    const avi::FrameSink sink = [&](const avi::CompressedFrame& frame) {
        frames.push_back({nullptr, frame.size, frame.keyFrame, frame.position});
    };
    compressor->Compress(dib.data(), 0, true, sink);
    compressor->Drain(sink);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_GT(frames[0].size, 0u);
    EXPECT_TRUE(frames[0].keyFrame);
    EXPECT_EQ(frames[0].position, 0);
}

std::vector<FourCc> ListedHandlers() {
    std::vector<FourCc> handlers;
    for (const avi::CompressorInfo& compressor : AvailableCompressors()) {
        handlers.push_back(compressor.handler);
    }
    return handlers;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ListedCompressor, testing::ValuesIn(ListedHandlers()),
                         [](const testing::TestParamInfo<FourCc>& info) {
                             return testsupport::HandlerTestName(info.param);
                         });

// The one rule on frame sizes that the dialog, the command line and the
// compressing stream share: an encoder never gets a picture of another size.
TEST(Compressors, FrameSizeRefusalSaysWhyAndOnlyWhereTheEncoderCannot) {
    const char* const by4 = "needs a width and height divisible by 4";
    const char* const even = "needs an even width and height";
    const struct {
        const char* handler;
        int width;
        int height;
        const char* refusal;
    } table[] = {
        {"CRAM", 350, 262, by4},
        {"cvid", 350, 262, by4},
        {"CRAM", 384, 288, ""},
        {"cvid", 384, 288, ""},
        {"cvid", 384, 262, by4},
        {"H264", 350, 262, ""},
        {"H264", 37, 23, even},
        {"XVID", 350, 23, even},
        {"XVID", 350, 262, ""},
        // Odd sizes in 4:4:4: exact, so never refused; nor are the lossless ones.
        {"MJPG", 37, 23, ""},
        {"FFV1", 37, 23, ""},
        {"HFYU", 37, 23, ""},
        {"ULRG", 37, 23, ""},
        {"DIB ", 37, 23, ""},
    };
    for (const auto& row : table) {
        const FourCc handler = row.handler[0] | row.handler[1] << 8 | row.handler[2] << 16 |
                               static_cast<FourCc>(row.handler[3]) << 24;
        const avi::CompressorInfo* info = FindCompressor(handler);
        if (info == nullptr) {
            continue;
        }
        EXPECT_EQ(avi::FrameSizeRefusal(*info, row.width, row.height), row.refusal)
            << row.handler << " " << row.width << "x" << row.height;
    }
}

}  // namespace
