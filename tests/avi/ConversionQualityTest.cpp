// The conversion of RGB frames to the YUV compressors' 4:2:0 (and Motion
// JPEG's 4:4:4 at odd sizes): colour detail as fine as a pixel survives as
// well as the colour planes allow, grey stays grey, and the stream says how
// its colours were made. Files are written
// through the core and read back by libavformat, as a player reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "CoreTestSupport.h"
#include "avi/CompressorRecipes.h"
#include "avi/Compressors.h"
#include "avi/FourCc.h"
#include "avi/FrameCompressor.h"
#include "tests/support/AviProbe.h"
#include "tests/support/DibFrames.h"
#include "tests/support/HandlerNames.h"
#include "tests/support/TestFiles.h"

namespace {

using testsupport::BgrImage;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFrames = 3;

struct Bgr {
    std::uint8_t blue, green, red;
};

// Saturated colours, whose colour planes differ most from one to the next.
constexpr Bgr kSaturated[] = {{0, 0, 255},   {0, 255, 0},   {255, 0, 0},
                              {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};

// A colour edge every two pixels: 2 x 2 cells of saturated colours, each
// cell's neighbours of other colours, so that every colour sample of 4:2:0
// stands for exactly one cell and a filter wider than its cell mixes in
// the neighbours.
BgrImage SaturatedCells(int width = kWidth, int height = kHeight) {
    BgrImage image{width, height, std::vector<std::uint8_t>(std::size_t{3} * width * height)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Bgr& bgr = kSaturated[(x / 2 + y / 2) % 6];
            std::uint8_t* pixel = image.Pixel(x, y);
            pixel[0] = bgr.blue;
            pixel[1] = bgr.green;
            pixel[2] = bgr.red;
        }
    }
    return image;
}

// Greys from black to white in steps across and down.
BgrImage GreyRamp() {
    BgrImage image{kWidth, kHeight, std::vector<std::uint8_t>(kWidth * kHeight * 3)};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const auto grey = static_cast<std::uint8_t>((x * 4 + y * 5) % 256);
            std::uint8_t* pixel = image.Pixel(x, y);
            pixel[0] = pixel[1] = pixel[2] = grey;
        }
    }
    return image;
}

// Writes kFrames copies of picture with the compressor at its default
// settings into path.
void WriteAvi(const std::string& path, const avi::CompressorRecipe& recipe,
              const BgrImage& picture) {
    const int width = picture.width;
    const int height = picture.height;
    const std::uint32_t rowBytes = testsupport::DibRowBytes(width);
    testsupport::DibFrame dib(static_cast<std::size_t>(rowBytes) * height);
    for (int y = 0; y < height; ++y) {  // bottom row first
        std::copy_n(picture.Pixel(0, height - 1 - y), width * 3, &dib[y * rowBytes]);
    }
    coretest::WriteCompressed(path, std::vector<testsupport::DibFrame>(kFrames, dib), width, height,
                              recipe.info.handler, avi::DefaultCompressionSettings());
}

std::vector<BgrImage> WriteAndDecode(avi::FourCc handler, const BgrImage& picture) {
    const avi::CompressorRecipe* recipe = avi::FindRecipe(handler);
    if (recipe == nullptr) {
        ADD_FAILURE() << avi::FourCcText(handler) << " is not in this build";
        return {};
    }
    testsupport::ScratchFolder folder;
    const std::string path = folder.File("conversion.avi");
    WriteAvi(path, *recipe, picture);
    return testsupport::AviProbe(path).DecodeFrames();
}

class YuvConversion : public testing::TestWithParam<avi::FourCc> {};

// The reader (AviProbe) interpolates the colour planes back, which blurs
// every cell edge whatever the writer did: what the writer decides is how
// much of the neighbours each cell's colour sample takes in. The floors sit
// half a dB below what the plain 2 x 2 average reaches (Motion JPEG 10.07,
// H.264 10.23, MPEG-4 Part 2 10.13 dB); the tent filter used before
// reached 9.16, 9.24 and 9.20.
TEST_P(YuvConversion, FineColourDetailSurvives) {
    const std::map<std::string, double> kPsnrFloor = {
        {"MJPG", 9.6}, {"H264", 9.75}, {"XVID", 9.65}};
    const std::string tag = avi::FourCcText(GetParam());
    const BgrImage picture = SaturatedCells();
    const std::vector<BgrImage> decoded = WriteAndDecode(GetParam(), picture);
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        const double psnr = testsupport::Psnr(decoded[i], picture, kWidth, kHeight);
        EXPECT_GE(psnr, kPsnrFloor.at(tag)) << "frame " << i;
        RecordProperty("psnr_frame_" + std::to_string(i), std::to_string(psnr));
    }
}

// Equal red, green and blue make colour samples of exactly no colour: not a
// pixel of a grey picture comes back tinted.
TEST_P(YuvConversion, GreyStaysGrey) {
    const std::vector<BgrImage> decoded = WriteAndDecode(GetParam(), GreyRamp());
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kFrames));
    int tinted = 0;
    for (const BgrImage& frame : decoded) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const std::uint8_t* pixel = frame.Pixel(x, y);
                tinted += pixel[0] != pixel[1] || pixel[1] != pixel[2] ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(tinted, 0);
}

std::vector<avi::FourCc> YuvCompressors() {
    return {avi::MakeFourCc("MJPG"), avi::MakeFourCc("H264"), avi::MakeFourCc("XVID")};
}

INSTANTIATE_TEST_SUITE_P(EveryYuvCompressor, YuvConversion, testing::ValuesIn(YuvCompressors()),
                         [](const testing::TestParamInfo<avi::FourCc>& info) {
                             return testsupport::HandlerTestName(info.param);
                         });

// Every compressor that takes an odd frame size codes it exactly where it
// is lossless, and with its colours in place where it is not: a colour
// plane of full size has nothing to site, and shifted by half a pixel it
// smears every cell edge (Motion JPEG at 65 x 49 in 4:4:4: 8.8 dB shifted,
// 31.3 dB in place).
TEST(OddFrameSizes, CodedWithTheColoursInPlace) {
    constexpr int kOddWidth = 65;
    constexpr int kOddHeight = 49;
    const std::map<std::string, double> kLossyPsnrFloor = {{"MJPG", 30.5}};
    const BgrImage picture = SaturatedCells(kOddWidth, kOddHeight);
    int taken = 0;
    for (const avi::CompressorInfo& compressor : avi::AvailableCompressors()) {
        const avi::CompressorRecipe* recipe = avi::FindRecipe(compressor.handler);
        if (avi::PixelFormatFor(*recipe, kOddWidth, kOddHeight) == nullptr) {
            continue;
        }
        const std::string tag = avi::FourCcText(compressor.handler);
        SCOPED_TRACE(tag);
        ++taken;
        testsupport::ScratchFolder folder;
        const std::string path = folder.File("odd.avi");
        WriteAvi(path, *recipe, picture);
        const std::vector<BgrImage> decoded = testsupport::AviProbe(path).DecodeFrames();
        ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kFrames));
        for (const BgrImage& frame : decoded) {
            if (compressor.lossless) {
                EXPECT_EQ(frame.pixels, picture.pixels);
            } else {
                ASSERT_TRUE(kLossyPsnrFloor.contains(tag)) << "no floor for " << tag;
                const double psnr = testsupport::Psnr(frame, picture, kOddWidth, kOddHeight);
                EXPECT_GE(psnr, kLossyPsnrFloor.at(tag));
                RecordProperty("psnr_" + tag, std::to_string(psnr));
            }
        }
    }
    // Full Frames, Motion JPEG, FFV1, HuffYUV and Ut Video where installed.
    EXPECT_GE(taken, 2);
}

// What a reader learns about the colours from the stream itself.
struct StreamColours {
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVChromaLocation siting = AVCHROMA_LOC_UNSPECIFIED;
};

StreamColours ReadColours(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "libavformat cannot open " << path;
        return {};
    }
    StreamColours colours;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1) {
        const AVCodecParameters& stream = *format->streams[0]->codecpar;
        colours = {stream.color_range, stream.color_space, stream.color_primaries, stream.color_trc,
                   stream.chroma_location};
    }
    avformat_close_input(&format);
    return colours;
}

// H.264 carries the range, the matrix, the primaries and the siting in its
// stream, MPEG-4 Part 2 all but the siting (in its visual object header,
// which the compressor writes into every key frame); without them a reader
// guesses BT.709 for large frames and left-sited colour samples. Motion
// JPEG's are fixed by JPEG itself.
TEST(StreamColourTags, SayHowTheColoursWereMade) {
    const struct {
        avi::FourCc handler;
        AVColorRange range;
        AVColorPrimaries primaries;
        bool sited;  // the stream can say where colour samples sit
    } cases[] = {{avi::MakeFourCc("H264"), AVCOL_RANGE_MPEG, AVCOL_PRI_BT709, true},
                 {avi::MakeFourCc("XVID"), AVCOL_RANGE_MPEG, AVCOL_PRI_BT709, false},
                 {avi::MakeFourCc("MJPG"), AVCOL_RANGE_JPEG, AVCOL_PRI_UNSPECIFIED, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(avi::FourCcText(c.handler));
        const avi::CompressorRecipe* recipe = avi::FindRecipe(c.handler);
        ASSERT_NE(recipe, nullptr);
        testsupport::ScratchFolder folder;
        const std::string path = folder.File("tags.avi");
        WriteAvi(path, *recipe, SaturatedCells());
        const StreamColours colours = ReadColours(path);
        EXPECT_EQ(colours.range, c.range);
        EXPECT_EQ(colours.matrix, AVCOL_SPC_BT470BG);
        EXPECT_EQ(colours.primaries, c.primaries);
        EXPECT_EQ(colours.transfer, AVCOL_TRC_UNSPECIFIED);
        if (c.sited) {
            EXPECT_EQ(colours.siting, AVCHROMA_LOC_CENTER);
        }
    }
}

}  // namespace
