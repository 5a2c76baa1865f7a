// The frame conversion in bands that threads share: for every compressor's
// pixel format, at sizes with a short last band, odd sizes and a frame of a
// single band, the bands come out exactly as one conversion of the whole
// frame, whatever the number of threads. Whoever runs the program on 1
// processor or 15 gets the same bytes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "avi/BandConverter.h"
#include "avi/CompressorRecipes.h"
#include "avi/Compressors.h"
#include "avi/EncoderSetup.h"
#include "avi/FourCc.h"
#include "avi/FrameCompressor.h"

namespace {

struct Size {
    int width;
    int height;
};

// A short last band (1080 = 33 bands and 24 rows); the presets; odd sizes,
// one of them a single band; a frame one pixel wide.
constexpr Size kSizes[] = {{1920, 1080}, {350, 262}, {384, 288}, {641, 359}, {17, 3}, {1, 71}};

std::vector<std::uint8_t> NoisyDib(Size size, std::uint32_t rowBytes) {
    std::mt19937 noise(static_cast<unsigned>(size.width * 7919 + size.height));
    std::vector<std::uint8_t> dib(static_cast<std::size_t>(rowBytes) * size.height);
    for (std::uint8_t& byte : dib) {
        byte = static_cast<std::uint8_t>(noise());
    }
    return dib;
}

// The frame's visible bytes, plane after plane: what an encoder reads.
std::vector<std::uint8_t> PlaneBytes(const AVFrame& frame) {
    const AVPixFmtDescriptor& format =
        *av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    int lineBytes[4] = {};
    av_image_fill_linesizes(lineBytes, static_cast<AVPixelFormat>(frame.format), frame.width);
    std::vector<std::uint8_t> bytes;
    for (int plane = 0; plane < 4 && frame.data[plane] != nullptr; ++plane) {
        const bool chroma = plane == 1 || plane == 2;
        const int rows = chroma ? -((-frame.height) >> format.log2_chroma_h) : frame.height;
        for (int y = 0; y < rows; ++y) {
            const std::uint8_t* row =
                frame.data[plane] + static_cast<std::ptrdiff_t>(y) * frame.linesize[plane];
            bytes.insert(bytes.end(), row, row + lineBytes[plane]);
        }
    }
    return bytes;
}

std::vector<std::uint8_t> Whole(const AVCodecContext& encoder, const std::uint8_t* dib,
                                std::uint32_t rowBytes) {
    const avi::ScalerPtr scaler = avi::MakeFrameConverter(encoder, avi::SourcePixels::Bgr24);
    const avi::FramePtr frame = avi::MakeEncoderFrame(encoder);
    const std::uint8_t* source[4] = {dib + static_cast<std::size_t>(encoder.height - 1) * rowBytes,
                                     nullptr, nullptr, nullptr};
    const int strides[4] = {-static_cast<int>(rowBytes), 0, 0, 0};
    EXPECT_EQ(
        sws_scale(scaler.get(), source, strides, 0, encoder.height, frame->data, frame->linesize),
        encoder.height);
    return PlaneBytes(*frame);
}

std::vector<std::uint8_t> InBands(const AVCodecContext& encoder, const std::uint8_t* dib,
                                  std::uint32_t rowBytes, unsigned threads) {
    avi::BandConverter converter(encoder, threads);
    const avi::FramePtr frame = avi::MakeEncoderFrame(encoder);
    converter.Convert(dib, rowBytes, *frame);
    return PlaneBytes(*frame);
}

std::vector<const avi::CompressorInfo*> Encoders() {
    std::vector<const avi::CompressorInfo*> encoders;
    for (const avi::CompressorInfo& compressor : avi::AvailableCompressors()) {
        if (compressor.handler != 0 && avi::HasEncoder(compressor)) {
            encoders.push_back(&compressor);
        }
    }
    return encoders;
}

class BandConverterTest : public ::testing::TestWithParam<const avi::CompressorInfo*> {};

TEST_P(BandConverterTest, BandsOnAnyNumberOfThreadsMakeTheWholeFramesBytes) {
    const avi::CompressorInfo& compressor = *GetParam();
    int sizesTried = 0;
    for (const Size size : kSizes) {
        if (!avi::FrameSizeRefusal(compressor, size.width, size.height).empty()) {
            continue;  // the compressor does not take it
        }
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        ++sizesTried;
        const avi::CodecContextPtr encoder = avi::OpenEncoder(
            compressor, avi::DefaultCompressionSettings(), size.width, size.height);
        const auto rowBytes = static_cast<std::uint32_t>((size.width * 3 + 3) / 4 * 4);
        const std::vector<std::uint8_t> dib = NoisyDib(size, rowBytes);
        const std::vector<std::uint8_t> whole = Whole(*encoder, dib.data(), rowBytes);
        for (const unsigned threads : {1u, 2u, 8u}) {
            EXPECT_TRUE(InBands(*encoder, dib.data(), rowBytes, threads) == whole)
                << threads << " threads, " << av_get_pix_fmt_name(encoder->pix_fmt);
        }
    }
    EXPECT_GT(sizesTried, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryEncoder, BandConverterTest, ::testing::ValuesIn(Encoders()),
                         [](const auto& info) {
                             std::string name;
                             for (int i = 0; i < 4; ++i) {
                                 const auto c = static_cast<char>(info.param->handler >> (8 * i));
                                 if (std::isalnum(static_cast<unsigned char>(c))) {
                                     name += c;
                                 }
                             }
                             return name;
                         });

// A big frame is cut into bands that several threads share; a frame no
// taller than a band, or one a band cannot be cut from, is converted whole.
TEST(BandConverter, CutsWhatCanBeCutAndNothingElse) {
    const avi::CompressorInfo* motionJpeg = nullptr;
    const avi::CompressorInfo* video1 = nullptr;
    for (const avi::CompressorInfo* compressor : Encoders()) {
        if (compressor->handler == avi::MakeFourCc("MJPG")) {
            motionJpeg = compressor;
        } else if (compressor->handler == avi::MakeFourCc("CRAM")) {
            video1 = compressor;
        }
    }
    ASSERT_NE(motionJpeg, nullptr);
    const auto bands = [](const avi::CompressorInfo& compressor, Size size) {
        const avi::CodecContextPtr encoder = avi::OpenEncoder(
            compressor, avi::DefaultCompressionSettings(), size.width, size.height);
        const avi::BandConverter converter(*encoder, 8);
        return std::pair(converter.Bands(), converter.Threads());
    };
    EXPECT_EQ(bands(*motionJpeg, {1920, 1080}), std::pair(34, std::size_t{8}));
    EXPECT_EQ(bands(*motionJpeg, {64, 32}), std::pair(1, std::size_t{1}));
    if (video1 != nullptr) {
        // Its 15-bit colours are dithered from row to row of the picture.
        EXPECT_EQ(bands(*video1, {1920, 1080}), std::pair(1, std::size_t{1}));
    }
}

}  // namespace
