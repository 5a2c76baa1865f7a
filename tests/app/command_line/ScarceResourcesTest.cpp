// A machine that cannot give the tool its threads or memory: with the
// address space held to 400 MB (as `ulimit -v 400000` holds it), the
// threads that decode, convert and encode a picture cannot all
// be had. The write ends with status 1 and the reason instead of hanging,
// and the earlier file of that name stays.
#include <sys/resource.h>

#include "CommandLineFixture.h"

namespace clitest {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

class ScarceResourcesTest : public CommandLineTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(ScarceResourcesTest, AWriteWithoutItsThreadsEndsWithTheReason) {
    if (kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for itself";
    }
    SavePicture("big.png", ColourPicture(1000, 1000, 1));
    testsupport::WriteWholeFile(PathOf("take.avi"), "an earlier file");
    const ToolRun run = Run({"-c", GetParam(), "-o", "take.avi", "big.png"}, [] {
        const rlimit limit{400'000'000, 400'000'000};
        setrlimit(RLIMIT_AS, &limit);
    });
    EXPECT_FALSE(run.crashed) << run.err;
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("aviwriter: 'take.avi' not written: "), std::string::npos) << run.err;
    EXPECT_EQ(testsupport::ReadWholeFile(PathOf("take.avi")), "an earlier file");
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"big.png", "take.avi"}));
}

INSTANTIATE_TEST_SUITE_P(Compressors, ScarceResourcesTest, ::testing::Values("MJPG", "H264"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace clitest
