// A termination signal while the first picture is still being decoded ends
// the command line by that signal, without waiting for the decode: the
// picture here is one whose decode never ends (a test plug-in, whose read
// waits for good), so the tool can only end if it does not wait for it.
// The earlier file of that name stays, and nothing else is left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestFiles.h"

namespace {

using namespace std::chrono_literals;

const std::string kEarlier = "an earlier file the user keeps";
// Only a tool that never ends waits this long.
constexpr int kPatienceTenths = 600;

bool WaitFor(const std::string& path) {
    for (int i = 0; i < kPatienceTenths && !std::filesystem::exists(path); ++i) {
        std::this_thread::sleep_for(100ms);
    }
    return std::filesystem::exists(path);
}

class SignalDuringDecodeTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringDecodeTest, EndsTheToolWithoutWaitingForTheDecode) {
    const testsupport::ScratchFolder scratch("signal-in-decode");
    const std::string output = scratch.File("take.avi");
    const std::string marker = scratch.File("decoding");
    testsupport::WriteWholeFile(output, kEarlier);
    testsupport::WriteWholeFile(scratch.File("picture.stall"), "a picture that never decodes");

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("QT_PLUGIN_PATH", STALL_PLUGIN_ROOT, 1);
        setenv("AVIWRITER_TEST_STALL_MARKER", marker.c_str(), 1);
        const std::string picture = scratch.File("picture.stall");
        std::vector<char*> argv{const_cast<char*>(AVIWRITER_EXECUTABLE), const_cast<char*>("-o"),
                                const_cast<char*>(output.c_str()),
                                const_cast<char*>(picture.c_str()), nullptr};
        execv(AVIWRITER_EXECUTABLE, argv.data());
        _exit(127);
    }
    ASSERT_TRUE(WaitFor(marker)) << "the decode never began";
    kill(child, GetParam());

    const std::optional<int> ended = testsupport::WaitForEnd(child);
    ASSERT_TRUE(ended) << "the tool waited for a decode that never ends";
    const int status = *ended;
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), GetParam());
    EXPECT_EQ(testsupport::ReadWholeFile(output), kEarlier);
    EXPECT_EQ(scratch.Names(), (std::vector<std::string>{"decoding", "picture.stall", "take.avi"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringDecodeTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return "Signal" + std::to_string(info.param); });

}  // namespace
