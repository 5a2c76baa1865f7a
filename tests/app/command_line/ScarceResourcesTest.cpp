// A machine that cannot give the tool its threads: with the address space
// held to 1 GB (as `ulimit -v 1000000` holds it) and each thread's stack to
// be as large (`ulimit -s 1000000`, glibc's default for a new thread), not
// one thread can be had, on a machine of any number of processors. The
// write ends with status 1 and the reason instead of hanging, and the
// earlier file of that name stays.
#include <sys/resource.h>

#include "CommandLineFixture.h"

namespace clitest {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

using ScarceResourcesTest = CommandLineTest;

TEST_F(ScarceResourcesTest, AWriteWithoutThreadsEndsWithTheReason) {
    if (kAddressSanitizer) {
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for itself";
    }
    SavePicture("big.png", ColourPicture(1000, 1000, 1));
    testsupport::WriteWholeFile(PathOf("take.avi"), "an earlier file");
    for (const char* compressor : {"MJPG", "H264"}) {
        SCOPED_TRACE(compressor);
        const ToolRun run = Run({"-c", compressor, "-o", "take.avi", "big.png"}, [] {
            const rlimit oneGigabyte{1'000'000'000, 1'000'000'000};
            setrlimit(RLIMIT_STACK, &oneGigabyte);
            setrlimit(RLIMIT_AS, &oneGigabyte);
        });
        EXPECT_FALSE(run.crashed) << run.err;
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("aviwriter: 'take.avi' not written: cannot start a thread"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(testsupport::ReadWholeFile(PathOf("take.avi")), "an earlier file");
        EXPECT_EQ(FolderNames(), (std::vector<std::string>{"big.png", "take.avi"}));
    }
}

}  // namespace
}  // namespace clitest
