// The bytes a compressor writes do not depend on how many threads run its
// encoder: every threaded compressor of this build, given 1, 2 and 8
// threads, and left to its own thread count on 1, 2 and all the CPUs the
// process may use, makes the same stored format and the same frames. The
// slice and thread counts that shape a stream come from the frame size
// alone.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "avi/CompressorRecipes.h"
#include "avi/Compressors.h"
#include "avi/FourCc.h"
#include "avi/FrameCompressor.h"
#include "tests/support/DibFrames.h"
#include "tests/support/HandlerNames.h"

namespace {

struct StreamBytes {
    avi::Bytes format;
    std::vector<avi::Bytes> frames;
    std::vector<bool> keyFrames;
};

struct Case {
    int width;
    int height;
    std::uint32_t bytesPerSecond;  // 0: the quality alone
    const char* why;
};

// Sizes every compressor takes, with several slices and rows of macroblocks
// for the threads to share; a data rate brings in the rate controls, which
// see the slices' sizes.
const Case kCases[] = {
    {176, 144, 0, "QCIF: 4 FFV1 slices, 2 MPEG-4 slices"},
    {320, 240, 0, "4 FFV1 slices, 3 MPEG-4 slices"},
    {320, 240, 60'000, "a data rate that the quality overshoots"},
};

constexpr int kFrameCount = 30;  // a key frame every 25, so inter frames as well

// threads: a count other than the compressor's own.
StreamBytes Compress(avi::FourCc handler, const Case& size, std::optional<int> threads) {
    const avi::CompressorRecipe* recipe = avi::FindRecipe(handler);
    avi::CompressionSettings settings = avi::DefaultCompressionSettings();
    if (avi::FindCompressor(handler)->usesDataRate) {
        settings.bytesPerSecond = size.bytesPerSecond;
    }
    const std::uint32_t rowBytes = testsupport::DibRowBytes(size.width);
    const avi::DibFrameFormat format{.width = size.width,
                                     .height = size.height,
                                     .rowBytes = rowBytes,
                                     .imageBytes = rowBytes * size.height};
    const auto compressor = avi::MakeFrameCompressor(*recipe, settings, format, threads);
    StreamBytes stream{.format = compressor->StoredFormat(), .frames = {}, .keyFrames = {}};
    const avi::FrameSink keep = [&stream](const avi::CompressedFrame& frame) {
        stream.frames.emplace_back(frame.data, frame.data + frame.size);
        stream.keyFrames.push_back(frame.keyFrame);
    };
    const auto pictures = testsupport::MovingDibFrames(size.width, size.height, kFrameCount);
    for (int position = 0; position < kFrameCount; ++position) {
        compressor->Compress(pictures[position].data(), position, false, keep);
    }
    compressor->Drain(keep);
    return stream;
}

void ExpectSameStream(const StreamBytes& many, const StreamBytes& one) {
    EXPECT_EQ(many.format, one.format);
    EXPECT_EQ(many.keyFrames, one.keyFrames);
    ASSERT_EQ(many.frames.size(), one.frames.size());
    for (std::size_t frame = 0; frame < one.frames.size(); ++frame) {
        EXPECT_EQ(many.frames[frame], one.frames[frame]) << "frame " << frame;
    }
}

// Restricts the calling thread, and so the encoder threads it starts, to
// the first count CPUs of those it may use, as taskset does; restores the
// set on destruction. Encoders that count CPUs count these.
class CpuLimit {
  public:
    explicit CpuLimit(int count) {
        if (sched_getaffinity(0, sizeof original_, &original_) != 0) {
            ADD_FAILURE() << "cannot read the CPUs this thread may use";
            return;
        }
        cpu_set_t limited;
        CPU_ZERO(&limited);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
            if (CPU_ISSET(cpu, &original_)) {
                CPU_SET(cpu, &limited);
                ++taken;
            }
        }
        if (sched_setaffinity(0, sizeof limited, &limited) != 0) {
            ADD_FAILURE() << "cannot limit this thread to " << count << " CPUs";
        }
    }
    ~CpuLimit() { sched_setaffinity(0, sizeof original_, &original_); }
    CpuLimit(const CpuLimit&) = delete;
    CpuLimit& operator=(const CpuLimit&) = delete;

  private:
    cpu_set_t original_{};
};

int UsableCpus() {
    cpu_set_t cpus;
    return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
}

class FixedThreading : public testing::TestWithParam<avi::FourCc> {};

TEST_P(FixedThreading, SameBytesWhateverTheThreadCount) {
    for (const Case& size : kCases) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + ": " +
                     size.why);
        const StreamBytes one = Compress(GetParam(), size, 1);
        ASSERT_EQ(one.frames.size(), static_cast<std::size_t>(kFrameCount));
        for (const int threads : {2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            ExpectSameStream(Compress(GetParam(), size, threads), one);
        }
    }
}

// Left to itself, an encoder may size its threads by the CPUs it may run
// on (x264 takes one and a half per CPU): the machine's CPUs must not show
// in the stream.
TEST_P(FixedThreading, SameBytesOnAnyNumberOfCpus) {
    const Case& size = kCases[1];
    const StreamBytes one = [&] {
        const CpuLimit limit(1);
        return Compress(GetParam(), size, std::nullopt);
    }();
    ASSERT_EQ(one.frames.size(), static_cast<std::size_t>(kFrameCount));
    for (const int cpus : {2, UsableCpus()}) {
        SCOPED_TRACE(std::to_string(cpus) + " CPUs");
        const CpuLimit limit(cpus);
        ExpectSameStream(Compress(GetParam(), size, std::nullopt), one);
    }
}

// Every encoder that runs threads.
std::vector<avi::FourCc> ThreadedEncoders() {
    std::vector<avi::FourCc> handlers;
    for (const avi::CompressorInfo& compressor : avi::AvailableCompressors()) {
        const avi::CompressorRecipe* recipe = avi::FindRecipe(compressor.handler);
        if (recipe->encoderName != nullptr && recipe->threading != avi::Threading::None) {
            handlers.push_back(compressor.handler);
        }
    }
    return handlers;
}

INSTANTIATE_TEST_SUITE_P(ThreadedEncoders, FixedThreading, testing::ValuesIn(ThreadedEncoders()),
                         [](const testing::TestParamInfo<avi::FourCc>& info) {
                             return testsupport::HandlerTestName(info.param);
                         });

}  // namespace
