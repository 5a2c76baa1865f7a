// The tool ended from outside while its compression dialog is up: by a
// termination signal (log-out, Ctrl+C, a closed terminal), by kill -9, or by
// exit() as Qt calls it when the display connection is lost. The real tool
// runs in a child process, offscreen; whatever ends it, the earlier file of
// that name stays byte for byte and nothing else is left in the folder.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/DiskFaults.h"
#include "tests/support/TestFiles.h"

namespace {

using namespace std::chrono_literals;

const std::string kEarlierContent = "an earlier file the user wants to keep";
// Generous for a sanitizer build starting Qt; a test that waits longer has
// found a tool that does not end.
constexpr auto kPatience = 60s;

enum class Unfinished { Unnamed, Named };

// The tool driven to its compression dialog in a child process.
class DrivenTool {
  public:
    // With arguments, the tool runs its command line instead of the window.
    // environment: further NAME=VALUE settings of the tool's.
    DrivenTool(const std::string& file, Unfinished kind, bool exitInDialog,
               const std::vector<std::string>& arguments = {}, bool longWrite = false,
               const std::vector<std::string>& environment = {}) {
        std::vector<char*> argv{const_cast<char*>(DRIVEN_TOOL)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            // The tool leaves a signal ignored that it was started with
            // ignored, as under nohup or in a script's background job: the
            // way this test was started must not decide what the tool sees.
            for (const int ending : {SIGINT, SIGTERM, SIGHUP}) {
                signal(ending, SIG_DFL);
            }
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("AVIWRITER_TEST_FILE", file.c_str(), 1);
            // What the window keeps for the next run stays with the test.
            setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
            if (longWrite) {
                setenv("AVIWRITER_TEST_LONG_WRITE", PRESETS_FOLDER "/blue_bubbles.bmp", 1);
            }
            if (kind == Unfinished::Named) {
                setenv("AVIWRITER_TEST_NAMED_FILES", "1", 1);
            }
            for (const std::string& setting : environment) {
                putenv(const_cast<char*>(setting.c_str()));
            }
            // Sanitizer builds: the leak check covers everything but the
            // record of a Qt worker thread that may still be ending with the
            // tool (thread-exit-leaks.supp says why); its suppression names
            // a Qt function, which only stacks taken the slow way reach.
            const char* given = std::getenv("ASAN_OPTIONS");
            std::string asanOptions = given != nullptr ? given : "";
            asanOptions += ":fast_unwind_on_malloc=0:malloc_context_size=8";
            setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
            setenv("LSAN_OPTIONS", "suppressions=" THREAD_EXIT_LEAK_SUPPRESSIONS, 1);
            if (exitInDialog) {
                setenv("AVIWRITER_TEST_EXIT_IN_DIALOG", "1", 1);
                // Nor fontconfig's caches, which exit() leaves to the system;
                // the pool is not destroyed then, so its threads are not
                // ending.
                setenv("LSAN_OPTIONS", "suppressions=" EXIT_LEAK_SUPPRESSIONS, 1);
            }
            execv(DRIVEN_TOOL, argv.data());
            _exit(127);
        }
        close(out[1]);
        output_ = out[0];
    }
    ~DrivenTool() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) {
            close(output_);
        }
    }
    DrivenTool(const DrivenTool&) = delete;
    DrivenTool& operator=(const DrivenTool&) = delete;

    // Reads the tool's output until line comes, the output ends or patience
    // runs out.
    bool WaitFor(const std::string& line) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (seen_.find(line + "\n") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{output_, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            char bytes[256];
            const ssize_t count = read(output_, bytes, sizeof bytes);
            if (count <= 0) {
                return false;
            }
            seen_.append(bytes, static_cast<std::size_t>(count));
        }
        return true;
    }

    void Send(int signal) { kill(pid_, signal); }

    // Whether the tool holds a file open in folder: its unfinished file,
    // named or not.
    bool HoldsFileIn(const std::string& folder) const {
        const std::string descriptors = "/proc/" + std::to_string(pid_) + "/fd";
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
            const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
            if (!error && target.rfind(folder + "/", 0) == 0) {
                return true;
            }
        }
        return false;
    }

    // The wait status once the tool has ended; nothing if it goes on.
    std::optional<int> Ended() {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return status;
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

  private:
    testsupport::ScratchFolder config_{"config"};
    pid_t pid_ = -1;
    int output_ = -1;
    std::string seen_;
    bool ended_ = false;
};

struct Ending {
    const char* name;
    int signal;          // sent once the dialog is up; 0: the tool calls exit(1) there
    int exitStatus;      // -1: killed by the signal
    bool namedLeftover;  // a named unfinished file survives, as nothing can remove it
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

class TerminationTest : public ::testing::TestWithParam<std::tuple<Ending, Unfinished>> {
  protected:
    void SetUp() override {
        scratch_ = std::make_unique<testsupport::ScratchFolder>("termination");
        path_ = scratch_->File("take.avi");
        testsupport::WriteWholeFile(path_, kEarlierContent);
    }

    // The names in the folder besides the earlier file.
    std::vector<std::string> Strays() const {
        std::vector<std::string> names = scratch_->Names();
        std::erase(names, std::string("take.avi"));
        return names;
    }

    std::unique_ptr<testsupport::ScratchFolder> scratch_;
    std::string path_;
};

TEST_P(TerminationTest, EarlierFileStaysAndNothingIsLeft) {
    const auto& [ending, kind] = GetParam();
    // Where the file system cannot make a file without a name, the
    // unfinished file is a hidden named one either way.
    const bool named =
        kind == Unfinished::Named || !testsupport::CanHoldUnnamedFiles(scratch_->Path());
    DrivenTool tool(path_, kind, ending.signal == 0);
    ASSERT_TRUE(tool.WaitFor("dialog")) << "the compression dialog did not come up";

    // While the dialog is up: nothing to see, or the hidden unfinished file.
    if (ending.signal != 0) {
        const std::vector<std::string> strays = Strays();
        if (!named) {
            EXPECT_TRUE(strays.empty()) << strays.front();
        } else {
            ASSERT_EQ(strays.size(), 1u);
            EXPECT_EQ(strays[0][0], '.');
        }
        tool.Send(ending.signal);
    }
    const std::optional<int> status = tool.Ended();

    ASSERT_TRUE(status.has_value()) << "the tool did not end";
    if (ending.exitStatus < 0) {
        ASSERT_TRUE(WIFSIGNALED(*status));
        EXPECT_EQ(WTERMSIG(*status), ending.signal);
    } else {
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), ending.exitStatus);
    }
    EXPECT_EQ(testsupport::ReadWholeFile(path_), kEarlierContent);
    const std::vector<std::string> strays = Strays();
    if (named && ending.namedLeftover) {
        // Documents the one case nothing can clean: the process had no
        // chance, and the file system cannot hide an unnamed file.
        ASSERT_EQ(strays.size(), 1u);
        EXPECT_EQ(strays[0][0], '.');
    } else {
        EXPECT_TRUE(strays.empty()) << strays.front();
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminationTest,
                         ::testing::Combine(::testing::Values(Ending{"Sigterm", SIGTERM, 0, false},
                                                              Ending{"Sigint", SIGINT, 0, false},
                                                              Ending{"Sighup", SIGHUP, 0, false},
                                                              Ending{"Exit", 0, 1, false},
                                                              Ending{"Sigkill", SIGKILL, -1, true}),
                                            ::testing::Values(Unfinished::Unnamed,
                                                              Unfinished::Named)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Unfinished::Named ? "Named"
                                                                                  : "Unnamed");
                         });

}  // namespace

namespace {

// A long write from the window stopped by a signal: the write ends before
// the next frame, its unfinished file goes, the earlier file stays, and the
// tool ends as a signal ends it whatever it does (status 0).
class WindowInterruptionTest : public ::testing::TestWithParam<int> {};

TEST_P(WindowInterruptionTest, TheWriteEndsWithinAFrameLeavingOnlyTheEarlierFile) {
    const testsupport::ScratchFolder scratch("window-interrupted");
    const std::string path = scratch.File("take.avi");
    testsupport::WriteWholeFile(path, kEarlierContent);
    DrivenTool tool(path, Unfinished::Unnamed, false, {}, true);
    ASSERT_TRUE(tool.WaitFor("progress")) << "the progress dialog did not come up";

    tool.Send(GetParam());
    // Stopped before its 2,000 frames: how soon is the machine's business.
    ASSERT_TRUE(tool.WaitFor("interrupted")) << "the write went on to its end";
    const std::optional<int> status = tool.Ended();

    ASSERT_TRUE(status.has_value()) << "the tool did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(testsupport::ReadWholeFile(path) == kEarlierContent) << "the earlier file changed";
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"take.avi"});
}

// Qt's own options for programs with windows open the window (before,
// the command line refused them as unknown options).
TEST(WindowStart, QtsOwnOptionsOpenTheWindow) {
    const testsupport::ScratchFolder scratch("qt-options");
    DrivenTool tool(scratch.File("take.avi"), Unfinished::Unnamed, false,
                    {"-style", "fusion", "-reverse", "--reset-settings"});
    ASSERT_TRUE(tool.WaitFor("dialog")) << "no window came up";
    tool.Send(SIGTERM);
    const std::optional<int> status = tool.Ended();
    ASSERT_TRUE(status.has_value() && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// A termination signal while the error box about the pictures it was
// started with is up (a file manager's "Open with" on a broken picture)
// ends the program with status 0: the box closes, and the window does not
// open after it.
TEST(WindowStart, ASignalDuringTheStartUpBoxEndsTheProgram) {
    const testsupport::ScratchFolder scratch("start-up-box");
    const std::string picture = scratch.File("bad.png");
    testsupport::WriteWholeFile(picture, "not a picture");
    DrivenTool tool(scratch.File("take.avi"), Unfinished::Unnamed, false, {picture}, false,
                    {"AVIWRITER_TEST_START_UP_BOX=1"});
    ASSERT_TRUE(tool.WaitFor("box")) << "no error box came up";
    tool.Send(SIGTERM);
    // The output ends with the program, before the window could show.
    ASSERT_FALSE(tool.WaitFor("window")) << "the window opened after the box";
    const std::optional<int> status = tool.Ended();
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowInterruptionTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// The command line stopped by a signal part-way through a long write: it
// discards the unfinished file, even a named one, and then ends by that
// signal, as a script expects of an interrupted tool.
class CommandLineInterruptionTest : public ::testing::TestWithParam<std::tuple<int, Unfinished>> {};

TEST_P(CommandLineInterruptionTest, EndsBySignalLeavingOnlyTheEarlierFile) {
    const auto& [signal, kind] = GetParam();
    const testsupport::ScratchFolder scratch("interrupted");
    const std::string path = scratch.File("take.avi");
    testsupport::WriteWholeFile(path, kEarlierContent);
    // Cinepak takes a good part of a second per frame: minutes of work.
    std::vector<std::string> arguments{"-c", "cvid", "-o", path};
    arguments.insert(arguments.end(), 500, PRESETS_FOLDER "/motorcycle.bmp");
    DrivenTool tool(path, kind, false, arguments);

    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    const std::string folder = std::filesystem::canonical(scratch.Path()).string();
    while (!tool.HoldsFileIn(folder) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(tool.HoldsFileIn(folder)) << "the write did not begin";
    tool.Send(signal);
    const std::optional<int> status = tool.Ended();

    ASSERT_TRUE(status.has_value()) << "the tool did not stop";
    ASSERT_TRUE(WIFSIGNALED(*status)) << "exited with " << WEXITSTATUS(*status);
    EXPECT_EQ(WTERMSIG(*status), signal);
    EXPECT_EQ(testsupport::ReadWholeFile(path), kEarlierContent);
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{"take.avi"});
}

INSTANTIATE_TEST_SUITE_P(Signals, CommandLineInterruptionTest,
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM, SIGHUP),
                                            ::testing::Values(Unfinished::Unnamed,
                                                              Unfinished::Named)),
                         [](const auto& info) {
                             return std::string(sigabbrev_np(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) == Unfinished::Named ? "Named"
                                                                                  : "Unnamed");
                         });

}  // namespace
