// The options record's quality and data rate reach each codec's own
// controls: a lower setting gives a smaller file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AviTestFiles.h"
#include "avi/CodecOptions.h"
#include "avi/Compressors.h"
#include "avi/FourCc.h"
#include "platform/avifile/AviFileTesting.h"
#include "tests/support/AviProbe.h"
#include "tests/support/TestFiles.h"

namespace {

// The bytes of all stored frames, without the container's fixed overhead.
std::int64_t FileSize(const AVICOMPRESSOPTIONS& options, const avitest::DibFrames& frames) {
    avitest::ScratchFolder folder;
    const std::string path = folder.File("settings.avi");
    EXPECT_EQ(avitest::WriteAvi(path, frames, options), AVIERR_OK);
    std::int64_t total = 0;
    for (const auto& packet : testsupport::AviProbe(path).Packets()) {
        total += packet.size;
    }
    return total;
}

TEST(CompressorSettings, QualityAndDataRateChangeTheOutput) {
    // One second of frames: rate control needs that long to settle.
    const avitest::DibFrames frames = avitest::MakeFrames(96, 64, 25);
    int checked = 0;
    for (const avi::CompressorInfo& compressor : avi::AvailableCompressors()) {
        SCOPED_TRACE(compressor.displayName);
        const FOURCC handler = compressor.handler;
        const auto best = FileSize(avitest::Options(handler, 9500), frames);
        if (compressor.usesQuality) {
            EXPECT_LT(FileSize(avitest::Options(handler, 1000), frames), best * 3 / 4);
            ++checked;
        }
        if (compressor.usesDataRate) {
            const auto generous = FileSize(avitest::Options(handler, 9500, 0, 100000), frames);
            EXPECT_LT(FileSize(avitest::Options(handler, 9500, 0, 2000), frames), generous / 2);
        }
        if (!compressor.usesQuality && !compressor.usesDataRate) {
            EXPECT_EQ(FileSize(avitest::Options(handler, 1000), frames), best)
                << "a setting the compressor does not use changed its output";
        }
    }
    EXPECT_GT(checked, 0) << "no compressor with a quality setting";
}

std::vector<int> KeyFramePositions(const AVICOMPRESSOPTIONS& options,
                                   const avitest::DibFrames& frames) {
    avitest::ScratchFolder folder;
    const std::string path = folder.File("keys.avi");
    EXPECT_EQ(avitest::WriteAvi(path, frames, options), AVIERR_OK);
    std::vector<int> keys;
    for (const auto& packet : testsupport::AviProbe(path).Packets()) {
        if (packet.keyFrame) {
            keys.push_back(static_cast<int>(packet.position));
        }
    }
    return keys;
}

// The interval asked for is the interval written: every compressor with
// inter frames puts a key frame at each multiple of it, and without one
// only where it must (the first frame here), not at a default interval
// (25) that nobody asked for.
TEST(CompressorSettings, KeyFrameIntervalIsWrittenAsAsked) {
    const avitest::DibFrames frames = avitest::MakeFrames(32, 32, 30);
    int checked = 0;
    for (const avi::CompressorInfo& compressor : avi::AvailableCompressors()) {
        if (!compressor.usesKeyFrames) {
            continue;
        }
        SCOPED_TRACE(compressor.displayName);
        ++checked;
        EXPECT_EQ(KeyFramePositions(avitest::Options(compressor.handler, 7500, 5), frames),
                  (std::vector<int>{0, 5, 10, 15, 20, 25}));
        EXPECT_EQ(KeyFramePositions(avitest::Options(compressor.handler, 7500, 0), frames),
                  (std::vector<int>{0}));
    }
    EXPECT_GT(checked, 0);
}

// An interval beyond what the encoder takes is refused with the reason, never
// shortened by the encoder behind the caller's back.
TEST(CompressorSettings, AnIntervalBeyondTheEncodersLimitIsRefused) {
    const avi::CompressorInfo* mpeg4 = avi::FindCompressor(avi::MakeFourCc("XVID"));
    if (mpeg4 == nullptr) {
        GTEST_SKIP() << "this libavcodec has no MPEG-4 Part 2 encoder";
    }
    ASSERT_EQ(mpeg4->longestKeyInterval, 600u);
    avitest::ScratchFolder folder;
    AVIFileInit();
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenA(&file, folder.File("long.avi").c_str(), OF_WRITE | OF_CREATE, nullptr),
              AVIERR_OK);
    AVISTREAMINFOA info = avitest::WriterStreamInfo(32, 32);
    PAVISTREAM raw = nullptr;
    ASSERT_EQ(AVIFileCreateStreamA(file, &raw, &info), AVIERR_OK);
    for (const DWORD interval : {600u, 601u, 9999u}) {
        PAVISTREAM compressed = nullptr;
        const AVICOMPRESSOPTIONS options = avitest::Options(mpeg4->handler, 7500, interval);
        const HRESULT made = AVIMakeCompressedStream(&compressed, raw, &options, nullptr);
        if (interval <= 600) {
            EXPECT_EQ(made, AVIERR_OK) << interval;
        } else {
            EXPECT_EQ(made, AVIERR_BADPARAM) << interval;
            EXPECT_NE(avifile::LastErrorText().find("at most 600"), std::string::npos)
                << avifile::LastErrorText();
        }
        if (compressed != nullptr) {
            AVIStreamRelease(compressed);
        }
    }
    AVIStreamRelease(raw);
    AVIFileDiscard(file);
    AVIFileRelease(file);
    AVIFileExit();
}

std::string FileBytes(const AVICOMPRESSOPTIONS& options, const avitest::DibFrames& frames) {
    avitest::ScratchFolder folder;
    const std::string path = folder.File("state.avi");
    EXPECT_EQ(avitest::WriteAvi(path, frames, options), AVIERR_OK);
    return testsupport::ReadWholeFile(path);
}

// The compressor's own settings reach the encoder only when the state in
// lpParms is its own: another compressor's state, another version, a
// truncated or garbled one all give the defaults, byte for byte.
TEST(CompressorSettings, OnlyACompressorsOwnStateIsRead) {
    const avi::FourCc h264 = avi::MakeFourCc("H264");
    const avi::FourCc ffv1 = avi::MakeFourCc("FFV1");
    if (avi::FindCompressor(h264) == nullptr || avi::FindCompressor(ffv1) == nullptr) {
        GTEST_SKIP() << "needs x264 and FFV1";
    }
    const avitest::DibFrames frames = avitest::MakeFrames(32, 32, 3);
    const std::string defaults = FileBytes(avitest::Options(h264), frames);

    avi::CodecChoices fast = avi::DefaultCodecChoices(h264);
    ASSERT_EQ(avi::SetCodecChoice(h264, "preset", "ultrafast", fast), "");
    const avi::CodecState own = avi::CodecStateOf(h264, fast);
    AVICOMPRESSOPTIONS options = avitest::Options(h264);
    avifile::SetCompressorState(options, own.data(), own.size());
    EXPECT_NE(FileBytes(options, frames), defaults) << "its own state was not read";

    avi::CodecChoices ffv1Choices = avi::DefaultCodecChoices(ffv1);
    ASSERT_EQ(avi::SetCodecChoice(ffv1, "version", "3", ffv1Choices), "");
    avi::CodecState otherVersion = own;
    otherVersion[4] = 0x7F;
    avi::CodecState otherTag = own;  // names that x264 has, under FFV1's code
    std::copy_n("FFV1", 4, otherTag.begin());
    const char garbled[] =
        "H264\x01\x00preset;tune=nonsense";  // a name without a value, a choice that does not exist
    const std::vector<avi::CodecState> ignored = {
        avi::CodecStateOf(ffv1, ffv1Choices),
        otherTag,
        otherVersion,
        avi::CodecState(own.begin(), own.begin() + 5),
        avi::CodecState(garbled, garbled + sizeof garbled - 1),
    };
    for (const avi::CodecState& state : ignored) {
        avifile::SetCompressorState(options, state.data(), state.size());
        EXPECT_EQ(FileBytes(options, frames), defaults);
    }
}

}  // namespace
