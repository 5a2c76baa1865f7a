// A data rate in the options record is a ceiling over the chosen quality:
// every compressor that takes one keeps the file's video data rate (the
// stored frames' bytes over the clip's duration) within 5 % of the rate,
// for clips from one frame up, down to its smallest frames; and a rate the
// quality stays under leaves the file exactly as without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "AviTestFiles.h"
#include "avi/Compressors.h"
#include "avi/DataRateFloor.h"
#include "avi/FourCc.h"
#include "tests/support/AviProbe.h"
#include "tests/support/RiffWalker.h"

namespace avi {
// Names the compressor in failure messages, instead of its bytes.
void PrintTo(const CompressorInfo& compressor, std::ostream* out) {
    *out << compressor.displayName;
}
}  // namespace avi

namespace {

using Picture = std::vector<std::uint8_t>;  // a 24-bit bottom-up DIB

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kPictures = 3;  // detailed ones, and a flat one after them
constexpr int kFlatPicture = kPictures;
constexpr DWORD kBestQuality = 10000;
constexpr DWORD kDefaultQuality = 7500;
constexpr double kTolerance = 1.05;  // the rate may be missed by 5 %
constexpr DWORD kGenerousBytesPerSecond = 100000 * 1024;

// Three pictures that differ everywhere (gradients running different ways,
// a bright bar in different places) under grain: detail that the best
// quality keeps at several times the cost of the coarsest, and no picture
// that could pass for another when decoded. Then a flat grey one, cheap at
// any quality.
std::vector<Picture> MakePictures() {
    std::vector<Picture> pictures;
    std::uint32_t random = 2463534242u;
    const std::uint32_t rowBytes = avitest::DibRowBytes(kWidth);
    for (int k = 0; k < kPictures; ++k) {
        Picture picture(avitest::DibHeader(kWidth, kHeight).biSizeImage, 0);
        for (int row = 0; row < kHeight; ++row) {
            const int y = kHeight - 1 - row;  // bottom-up
            for (int x = 0; x < kWidth; ++x) {
                const int ramp = k == 0   ? 255 * x / kWidth
                                 : k == 1 ? 255 * y / kHeight
                                          : 255 - 255 * (x + y) / (kWidth + kHeight);
                const bool bar = x >= kWidth * k / 3 && x < kWidth * k / 3 + kWidth / 6;
                const int levels[3] = {ramp, 255 - ramp, (ramp * 3 + 80 * k) % 256};
                std::uint8_t* pixel = picture.data() + row * rowBytes + x * 3;
                for (int c = 0; c < 3; ++c) {
                    random ^= random << 13;
                    random ^= random >> 17;
                    random ^= random << 5;
                    const int grain = static_cast<int>(random % 65) - 32;
                    pixel[c] = static_cast<std::uint8_t>(
                        std::clamp((bar ? 235 : levels[c]) + grain, 0, 255));
                }
            }
        }
        pictures.push_back(std::move(picture));
    }
    pictures.emplace_back(avitest::DibHeader(kWidth, kHeight).biSizeImage, 128);
    return pictures;
}

const std::vector<Picture>& Pictures() {
    static const std::vector<Picture> pictures = MakePictures();
    return pictures;
}

// The clip's motion. StillFirst: the first half stills on the first
// picture, then the detailed ones take turns, so that the rate a clip needs
// climbs after a cheap start and a ceiling first binds in mid-clip, with
// frames still inside the encoder. FlatBetween: every other frame is the
// flat one, so that the costly frames can spend what the flat ones saved.
enum class Motion { StillFirst, FlatBetween };

int PictureOf(int index, int frames, Motion motion) {
    if (motion == Motion::FlatBetween) {
        return index % 2 == 0 ? kFlatPicture : index / 2 % kPictures;
    }
    return index < frames / 2 ? 0 : index % kPictures;
}

avitest::DibFrames Clip(int frames, Motion motion) {
    avitest::DibFrames clip{avitest::DibHeader(kWidth, kHeight), {}};
    for (int i = 0; i < frames; ++i) {
        clip.frames.push_back(Pictures()[PictureOf(i, frames, motion)]);
    }
    return clip;
}

AVISTREAMINFOA StreamInfo(DWORD rate, DWORD scale) {
    AVISTREAMINFOA info = avitest::WriterStreamInfo(kWidth, kHeight);
    info.dwRate = rate;
    info.dwScale = scale;
    return info;
}

enum class ReadBack { Sizes, Decoded, Payloads };

struct Written {
    std::vector<std::int64_t> sizes;  // of each stored frame, as libavformat reads them
    std::vector<testsupport::BgrImage> decoded;
    std::vector<std::vector<std::uint8_t>> payloads;  // the stored frames, byte for byte
};

Written Write(const avitest::DibFrames& clip, FOURCC handler, DWORD quality, DWORD bytesPerSecond,
              const AVISTREAMINFOA& info, ReadBack readBack) {
    avitest::ScratchFolder folder;
    const std::string path = folder.File("rate.avi");
    EXPECT_EQ(
        avitest::WriteAvi(path, clip, avitest::Options(handler, quality, 0, bytesPerSecond), info),
        AVIERR_OK);
    Written written;
    const testsupport::AviProbe probe(path);
    for (const auto& packet : probe.Packets()) {
        written.sizes.push_back(packet.size);
    }
    if (readBack == ReadBack::Decoded) {
        written.decoded = probe.DecodeFrames();
    }
    if (readBack == ReadBack::Payloads) {
        const testsupport::RiffFile riff(path);
        if (const auto* movi = riff.Find("RIFF:AVI /LIST:movi")) {
            for (const auto* chunk : testsupport::RiffFile::Children(*movi, "00dc")) {
                written.payloads.push_back(riff.Payload(*chunk));
            }
        }
    }
    return written;
}

// The highest data rate of any beginning of the stream, in bytes per second:
// the first n frames' bytes over n frames' time.
double WorstPrefixRate(const std::vector<std::int64_t>& sizes, const AVISTREAMINFOA& info) {
    double worst = 0;
    std::int64_t total = 0;
    for (std::size_t n = 1; n <= sizes.size(); ++n) {
        total += sizes[n - 1];
        worst = std::max(worst, static_cast<double>(total) * info.dwRate /
                                    (static_cast<double>(n) * info.dwScale));
    }
    return worst;
}

// The file's video data rate: all stored frames' bytes over the clip's time.
double FileRate(const std::vector<std::int64_t>& sizes, int frames, const AVISTREAMINFOA& info) {
    std::int64_t total = 0;
    for (const std::int64_t size : sizes) {
        total += size;
    }
    return static_cast<double>(total) * info.dwRate / (static_cast<double>(frames) * info.dwScale);
}

void ExpectEveryFrameDecodes(const Written& written, int frames) {
    ASSERT_EQ(written.sizes.size(), static_cast<std::size_t>(frames)) << "stored frames";
    ASSERT_EQ(written.decoded.size(), static_cast<std::size_t>(frames)) << "decoded frames";
    for (const testsupport::BgrImage& image : written.decoded) {
        EXPECT_EQ(image.width, kWidth);
        EXPECT_EQ(image.height, kHeight);
    }
}

// testsupport::Psnr for two images of the clip's size, without its
// per-pixel calls: the long clips compare hundreds of frames.
double Psnr(const testsupport::BgrImage& a, const testsupport::BgrImage& b) {
    double squares = 0;
    const std::uint8_t* p = a.pixels.data();
    const std::uint8_t* q = b.pixels.data();
    const std::size_t count = std::min(a.pixels.size(), b.pixels.size());
    for (std::size_t i = 0; i < count; ++i) {
        const double d = double(p[i]) - double(q[i]);
        squares += d * d;
    }
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(count) / std::max(squares, 1.0));
}

// Each decoded frame is near its own picture and nearer to it than to any
// other: a frame lost, repeated or given again out of order shows.
void ExpectPicturesInOrder(const Written& written, int frames, Motion motion) {
    std::vector<testsupport::BgrImage> sources;
    for (int k = 0; k < kPictures; ++k) {
        sources.push_back(testsupport::FromBottomUpDib(Pictures()[k].data(), kWidth, kHeight));
    }
    ASSERT_EQ(written.decoded.size(), static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const int own = PictureOf(i, frames, motion);
        ASSERT_EQ(written.decoded[i].pixels.size(), sources[own].pixels.size());
        const auto psnrTo = [&](int k) { return Psnr(written.decoded[i], sources[k]); };
        const double mine = psnrTo(own);
        EXPECT_GT(mine, 14.0) << "frame " << i;
        for (int other = 0; other < kPictures; ++other) {
            if (other != own) {
                EXPECT_GT(mine, psnrTo(other) + 3.0) << "frame " << i << " looks like " << other;
            }
        }
    }
}

// The smallest the compressor makes the costliest picture, as a rate.
double Floor(FOURCC handler, const AVISTREAMINFOA& info) {
    static std::map<std::tuple<FOURCC, DWORD, DWORD>, double> known;
    const auto key = std::make_tuple(handler, info.dwRate, info.dwScale);
    if (known.count(key) == 0) {
        double floor = 0;
        for (int k = 0; k < kPictures; ++k) {
            floor =
                std::max<double>(floor, avi::DataRateFloor(handler, kWidth, kHeight, info.dwRate,
                                                           info.dwScale, Pictures()[k].data()));
        }
        known[key] = floor;
    }
    return known[key];
}

std::vector<avi::CompressorInfo> DataRateCompressors() {
    std::vector<avi::CompressorInfo> compressors;
    for (const avi::CompressorInfo& compressor : avi::AvailableCompressors()) {
        if (compressor.usesDataRate) {
            compressors.push_back(compressor);
        }
    }
    return compressors;
}

class DataRate : public testing::TestWithParam<avi::CompressorInfo> {};

struct ClipCase {
    int frames;
    DWORD rate;  // frames per second as rate / scale
    DWORD scale;
    // The rates asked, as shares of the way from the floor (0) to what the
    // best quality needs (1); below 0, that far under the floor.
    std::vector<double> shares;
};

TEST_P(DataRate, FileStaysWithinTheRateForEveryClipLength) {
    const FOURCC handler = GetParam().handler;
    // Below the floor, just above it, halfway to the need; the long clip at
    // one rate to keep the test quick.
    const ClipCase cases[] =
        {
            {1, 25, 1, {-0.5, 0.1, 0.5}}, {3, 25, 1, {-0.5, 0.1, 0.5}},
            {6, 25, 1, {-0.5, 0.1, 0.5}}, {100, 25, 1, {0.5}},
            {6, 30000, 1001, {0.1, 0.5}},  // budgets follow the stream's rate / scale
        };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames at " + std::to_string(c.rate) + "/" +
                     std::to_string(c.scale));
        const AVISTREAMINFOA info = StreamInfo(c.rate, c.scale);
        const double floor = Floor(handler, info);
        ASSERT_GT(floor, 0);
        const avitest::DibFrames clip = Clip(c.frames, Motion::StillFirst);
        const double need = WorstPrefixRate(
            Write(clip, handler, kBestQuality, 0, info, ReadBack::Sizes).sizes, info);
        ASSERT_GT(need, 2 * floor) << "the clip leaves no room between floor and need";
        for (const double share : c.shares) {
            const double asked = share < 0 ? floor * (1 + share) : floor + share * (need - floor);
            SCOPED_TRACE("asked " + std::to_string(asked / 1024) + " KB/s, floor " +
                         std::to_string(floor / 1024) + " KB/s");
            const Written capped = Write(clip, handler, kBestQuality, static_cast<DWORD>(asked),
                                         info, ReadBack::Decoded);
            ExpectEveryFrameDecodes(capped, c.frames);
            if (asked >= floor) {
                // x264's smallest frame is a flat grey, unlike any picture.
                ExpectPicturesInOrder(capped, c.frames, Motion::StillFirst);
            }
            // Below the floor every frame is as small as the codec makes it.
            const double held = std::max(asked, floor);
            EXPECT_LE(FileRate(capped.sizes, c.frames, info), held * kTolerance);
            EXPECT_LE(WorstPrefixRate(capped.sizes, info), held * kTolerance)
                << "a shorter clip would have broken the rate";
        }
    }
}

// The ceiling leaves the quality in force: at a rate the quality stays
// under, just above the clip's need or far above it, the stored frames are
// byte for byte those written without a rate. Just above the need, the
// costly frames must be able to spend what the flat ones before them saved,
// as one bucket for the whole stream allows (an encoder that splits it
// between frame threads crunches them).
TEST_P(DataRate, RateAboveTheNeedLeavesTheFileAsWithout) {
    const FOURCC handler = GetParam().handler;
    const AVISTREAMINFOA info = StreamInfo(25, 1);
    const struct {
        int frames;
        DWORD quality;
        bool generous;  // also at a rate far above any need
    } cases[] = {{6, kDefaultQuality, true}, {6, kBestQuality, true}, {100, kBestQuality, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames, quality " + std::to_string(c.quality));
        const avitest::DibFrames clip = Clip(c.frames, Motion::FlatBetween);
        const Written plain = Write(clip, handler, c.quality, 0, info, ReadBack::Payloads);
        ASSERT_EQ(plain.payloads.size(), static_cast<std::size_t>(c.frames));
        const double need = WorstPrefixRate(plain.sizes, info);
        std::vector<DWORD> rates{static_cast<DWORD>(need * 1.1)};
        if (c.generous) {
            rates.push_back(kGenerousBytesPerSecond);
        }
        for (const DWORD asked : rates) {
            const Written capped = Write(clip, handler, c.quality, asked, info, ReadBack::Payloads);
            EXPECT_TRUE(capped.payloads == plain.payloads)
                << "asked " << asked / 1024 << " KB/s, the quality needs " << need / 1024
                << " KB/s";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCompressorWithADataRate, DataRate,
                         testing::ValuesIn(DataRateCompressors()),
                         [](const testing::TestParamInfo<avi::CompressorInfo>& info) {
                             return avi::FourCcText(info.param.handler);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(DataRate);

}  // namespace
