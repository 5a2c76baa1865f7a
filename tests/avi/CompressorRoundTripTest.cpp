// Every compressor of this build, its frames muxed into a file and read back
// with libavformat/libavcodec: what a player would see.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "CoreTestSupport.h"
#include "avi/CompressorRecipes.h"
#include "avi/Compressors.h"
#include "avi/FourCc.h"
#include "tests/support/AviProbe.h"
#include "tests/support/DibFrames.h"
#include "tests/support/HandlerNames.h"
#include "tests/support/RiffWalker.h"
#include "tests/support/TestFiles.h"

namespace {

using testsupport::AviProbe;

// Lowest acceptable PSNR (dB) of each lossy codec at quality 7500 on the test
// pictures: 2.5 to 3 dB below the lowest frame this build reaches (Motion
// JPEG 28.6, MPEG-4 29.0, H.264 29.8, Cinepak 29.7, Video 1 with its 15-bit
// colour 25.9), far above a broken picture (swapped colours, flipped rows,
// shifted lines: under 15 dB).
const std::map<std::string, double> kPsnrFloor = {
    {"MJPG", 26}, {"H264", 27}, {"XVID", 26.5}, {"CRAM", 23}, {"cvid", 27}};

struct FrameSize {
    int width;
    int height;
    const char* why;
};

// Odd sizes make rows need padding and are refused by the 4:2:0 and 4 x 4
// block codecs; the application's two sizes are the ones that matter.
const FrameSize kSizes[] = {
    {37, 23, "odd width and height: 111-byte rows padded to 112"},
    {350, 262, "the application's colour pictures: even, not a multiple of 4"},
    {384, 288, "the application's greyscale pictures: multiples of 4"},
};

class CompressorRoundTrip : public testing::TestWithParam<avi::FourCc> {};

TEST_P(CompressorRoundTrip, ReaderSeesTheFramesThatWereWritten) {
    const avi::CompressorRecipe& recipe = *avi::FindRecipe(GetParam());
    const std::string tag = avi::FourCcText(recipe.info.handler);
    constexpr int kFrames = 8;
    constexpr std::uint32_t kKeyFrameEvery = 4;

    for (const FrameSize& size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " (" +
                     size.why + ")");
        // Sizes the compressor refuses never reach it (the compressing stream
        // and the dialog check first; tests/avifile has the refusal).
        if (!avi::FrameSizeRefusal(recipe.info, size.width, size.height).empty()) {
            continue;
        }
        testsupport::ScratchFolder folder;
        const std::string path = folder.File("round trip.avi");
        const std::vector<testsupport::DibFrame> input =
            testsupport::MovingDibFrames(size.width, size.height, kFrames);
        coretest::WriteCompressed(path, input, size.width, size.height, recipe.info.handler,
                                  coretest::Settings(7500, kKeyFrameEvery));

        // The stored format: the compressor's BITMAPINFOHEADER, its code in
        // both the stream header and the format, extra data counted in the chunk.
        const testsupport::RiffFile riff(path);
        const auto* strh = riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/strh");
        const auto* strf = riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/strf");
        ASSERT_TRUE(strh != nullptr && strf != nullptr);
        EXPECT_EQ(riff.U32(*strf, 0), 40u);  // biSize
        EXPECT_EQ(riff.U16(*strf, 12), 1u);  // biPlanes
        EXPECT_GE(strf->size, 40u);
        if (recipe.encoderName == nullptr) {
            EXPECT_EQ(strf->size, 40u);
            EXPECT_EQ(riff.U32(*strf, 16), 0u);   // BI_RGB
            EXPECT_EQ(riff.U16(*strf, 14), 24u);  // biBitCount
        } else {
            EXPECT_EQ(riff.FourCC(*strf, 16), tag);
            EXPECT_EQ(riff.FourCC(*strh, 4), tag);
        }

        const AviProbe probe(path);
        EXPECT_EQ(probe.FormatName(), "avi");
        ASSERT_EQ(probe.StreamCount(), 1);
        EXPECT_TRUE(probe.IsVideo());
        if (recipe.encoderName == nullptr) {
            EXPECT_EQ(probe.CodecName(), "rawvideo");
        } else {
            EXPECT_EQ(probe.CodecTag(), tag);
        }
        // The stream's own size everywhere: strf, and the decoded pictures.
        EXPECT_EQ(static_cast<int>(riff.U32(*strf, 4)), size.width);
        EXPECT_EQ(static_cast<int>(riff.U32(*strf, 8)), size.height);
        EXPECT_EQ(probe.Width(), size.width);
        EXPECT_EQ(probe.Height(), size.height);
        EXPECT_EQ(probe.RateNumerator(), 25);
        EXPECT_EQ(probe.RateDenominator(), 1);
        EXPECT_EQ(probe.DeclaredFrameCount(), kFrames);

        const auto packets = probe.Packets();
        ASSERT_EQ(packets.size(), static_cast<std::size_t>(kFrames));
        int keyFrames = 0;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            keyFrames += packets[i].keyFrame ? 1 : 0;
            if (!recipe.info.usesKeyFrames || i % kKeyFrameEvery == 0) {
                EXPECT_TRUE(packets[i].keyFrame) << "frame " << i;
            }
        }
        if (recipe.info.usesKeyFrames) {
            EXPECT_LT(keyFrames, kFrames) << "an inter-frame codec wrote only key frames";
        }

        const auto decoded = probe.DecodeFrames();
        ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kFrames));
        double lowest = 1000;
        for (int i = 0; i < kFrames; ++i) {
            const auto expected =
                testsupport::FromBottomUpDib(input[i].data(), size.width, size.height);
            const double psnr = testsupport::Psnr(decoded[i], expected, size.width, size.height);
            if (recipe.info.lossless) {
                EXPECT_TRUE(std::isinf(psnr)) << "frame " << i << " differs: " << psnr << " dB";
            } else {
                EXPECT_GE(psnr, kPsnrFloor.at(tag)) << "frame " << i;
                lowest = std::min(lowest, psnr);
            }
        }
        if (!recipe.info.lossless) {
            RecordProperty("lowest_psnr_" + std::to_string(size.width), std::to_string(lowest));
        }
    }
}

std::vector<avi::FourCc> AllHandlers() {
    std::vector<avi::FourCc> handlers;
    for (const auto& compressor : avi::AvailableCompressors()) {
        handlers.push_back(compressor.handler);
    }
    return handlers;
}

INSTANTIATE_TEST_SUITE_P(EveryCompressor, CompressorRoundTrip, testing::ValuesIn(AllHandlers()),
                         [](const testing::TestParamInfo<avi::FourCc>& info) {
                             return testsupport::HandlerTestName(info.param);
                         });

}  // namespace
