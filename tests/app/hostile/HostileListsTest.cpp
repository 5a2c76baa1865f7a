// Lists that never end or cannot be read, given to the real program: a
// pipe that feeds NUL bytes or one name without end, and standard input
// closed. Each is refused as soon as it shows what it is, with the earlier
// output file kept.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>

#include "tests/app/command_line/CommandLineFixture.h"

namespace {

using clitest::CommandLineTest;

const std::string kEarlier = "an earlier file";

// Feeds a FIFO with one byte over and over until the reader goes (or the
// most bytes are fed), and tells how many it fed.
class EndlessFifo {
  public:
    EndlessFifo(const std::string& path, char byte) : path_(path) {
        std::signal(SIGPIPE, SIG_IGN);
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        feeder_ = std::thread([this, byte] { Feed(byte); });
    }
    ~EndlessFifo() {
        stop_ = true;
        feeder_.join();
    }
    EndlessFifo(const EndlessFifo&) = delete;
    EndlessFifo& operator=(const EndlessFifo&) = delete;

    long long Fed() {
        stop_ = true;
        feeder_.join();
        feeder_ = std::thread([] {});
        return fed_;
    }

    static constexpr long long kMost = 256LL << 20;

  private:
    void Feed(char byte) {
        int fd = -1;
        while (fd < 0 && !stop_) {
            fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // ENXIO: no reader yet
            if (fd < 0) {
                usleep(1000);
            }
        }
        const std::string block(65536, byte);
        while (fd >= 0 && fed_ < kMost) {
            const ssize_t written = write(fd, block.data(), block.size());
            if (written < 0 && errno == EAGAIN) {
                usleep(100);
                continue;
            }
            if (written <= 0) {
                break;  // EPIPE: the reader went
            }
            fed_ += written;
        }
        if (fd >= 0) {
            close(fd);
        }
    }

    std::string path_;
    std::atomic<bool> stop_{false};
    long long fed_ = 0;
    std::thread feeder_;
};

struct EndlessList {
    const char* name;
    char byte;
    const char* refusal;
};

void PrintTo(const EndlessList& list, std::ostream* out) {
    *out << list.name;
}

class HostileListTest : public CommandLineTest, public testing::WithParamInterface<EndlessList> {};

TEST_P(HostileListTest, AnEndlessListIsRefusedAsSoonAsItShowsWhatItIs) {
    testsupport::WriteWholeFile(PathOf("out.avi"), kEarlier);
    EndlessFifo list(PathOf("list"), GetParam().byte);
    const clitest::ToolRun run = Run({"-o", "out.avi", "--list", "list"});
    const long long fed = list.Fed();
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(GetParam().refusal), std::string::npos) << run.err;
    EXPECT_LT(run.err.size(), 1000u) << "the error echoes the list";
    // A pipe's and a read buffer's worth, not the list's end.
    EXPECT_LT(fed, 16LL << 20) << "bytes read before the refusal";
    EXPECT_EQ(testsupport::ReadWholeFile(PathOf("out.avi")), kEarlier);
}

INSTANTIATE_TEST_SUITE_P(Lists, HostileListTest,
                         testing::Values(EndlessList{"Zeros", '\0', "holds NUL bytes"},
                                         EndlessList{"OneEndlessName", 'a', "longer than the"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLineTest, AClosedStandardInputAsAListSaysSo) {
    testsupport::WriteWholeFile(PathOf("out.avi"), kEarlier);
    const clitest::ToolRun run = Run({"-o", "out.avi", "--list", "-"}, [] { close(STDIN_FILENO); });
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("standard input: it is closed"), std::string::npos) << run.err;
    EXPECT_EQ(testsupport::ReadWholeFile(PathOf("out.avi")), kEarlier);
}

}  // namespace
