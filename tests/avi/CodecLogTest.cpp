// libav's and x264's messages go to the program's sink, and nowhere at all
// when there is none: a tool run from a terminal stays quiet.
#include "avi/CodecLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "avi/CompressorRecipes.h"
#include "avi/FourCc.h"
#include "avi/FrameCompressor.h"

namespace {

// A few frames through x264, which reports its settings and statistics at
// libav's info level.
void EncodeWithX264() {
    const avi::CompressorRecipe* recipe = avi::FindRecipe(avi::MakeFourCc("H264"));
    ASSERT_NE(recipe, nullptr);
    const avi::DibFrameFormat format{32, 32, 96, 96 * 32};
    auto compressor = avi::MakeFrameCompressor(*recipe, avi::CompressionSettings{}, format);
    const std::vector<std::uint8_t> frame(format.imageBytes, 0x80);
    const avi::FrameSink ignore = [](const avi::CompressedFrame&) {};
    for (int i = 0; i < 3; ++i) {
        compressor->Compress(frame.data(), i, false, ignore);
    }
    compressor->Drain(ignore);
}

// What the process writes to its standard error while body runs.
std::string StandardErrorOf(const std::function<void()>& body) {
    std::fflush(stderr);
    std::FILE* capture = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    body();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    std::rewind(capture);
    for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture)) {
        text += static_cast<char>(c);
    }
    std::fclose(capture);
    return text;
}

std::mutex linesMutex;
std::vector<std::string> lines;

void Collect(avi::CodecLogLevel, const char* line) {
    std::lock_guard lock(linesMutex);
    lines.push_back(line);
}

class CodecLogTest : public testing::Test {
  protected:
    void SetUp() override {
        if (avi::FindRecipe(avi::MakeFourCc("H264")) == nullptr) {
            GTEST_SKIP() << "this libavcodec has no x264";
        }
    }
    void TearDown() override { avi::SetCodecLogSink(nullptr); }
};

TEST_F(CodecLogTest, WithoutASinkNothingReachesStandardError) {
    avi::SetCodecLogSink(nullptr);
    EXPECT_EQ(StandardErrorOf(EncodeWithX264), "");
}

TEST_F(CodecLogTest, ASinkGetsTheLinesOneByOne) {
    {
        std::lock_guard lock(linesMutex);
        lines.clear();
    }
    avi::SetCodecLogSink(Collect);
    EXPECT_EQ(StandardErrorOf(EncodeWithX264), "");
    std::lock_guard lock(linesMutex);
    ASSERT_FALSE(lines.empty());
    bool fromX264 = false;
    for (const std::string& line : lines) {
        EXPECT_FALSE(line.empty());
        EXPECT_NE(line.back(), '\n') << line;
        fromX264 = fromX264 || line.find("[libx264 @") != std::string::npos;
    }
    EXPECT_TRUE(fromX264) << lines.front();
}

}  // namespace
