// What the codecs say when they refuse reaches the user: libav's error
// lines come through as warnings of aviwriter.codec, before the program's
// own line; --quiet keeps both out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CommandLineFixture.h"

namespace clitest {
namespace {

// FFV1 takes 24 slices, which the tool lets through, but not in a frame of
// 2 x 2: only the encoder knows, and says why.
TEST_F(CommandLineTest, TheCodecsReasonForARefusalReachesStderr) {
    SavePicture("tiny.bmp", ColourPicture(2, 2, 1));
    const QStringList arguments = {"-c",        "ffv1",           "--codec-option",
                                   "version=3", "--codec-option", "slices=24",
                                   "-o",        "out.avi",        "tiny.bmp"};
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.exitCode, 1);
    const std::size_t codec = run.err.find("aviwriter.codec: error: [ffv1 @ ");
    const std::size_t reason = run.err.find("Unsupported number 24 of slices requested");
    const std::size_t own =
        run.err.find("aviwriter: 'out.avi' not written: Cannot open the FFV1 Lossless encoder");
    EXPECT_EQ(codec, 0u) << run.err;
    EXPECT_NE(reason, std::string::npos) << run.err;
    EXPECT_NE(own, std::string::npos) << run.err;
    EXPECT_LT(reason, own) << "the codec's reason comes first: " << run.err;
    EXPECT_FALSE(std::filesystem::exists(PathOf("out.avi")));

    const ToolRun quiet = Run(QStringList{"--quiet"} + arguments);
    EXPECT_EQ(quiet.exitCode, 1);
    EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace clitest
