// The options record's quality and data rate reach each codec's own
// controls: a lower setting gives a smaller file.
#include <gtest/gtest.h>

#include "AviTestFiles.h"
#include "avi/Compressors.h"
#include "avi/FourCc.h"
#include "tests/support/AviProbe.h"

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

}  // namespace
