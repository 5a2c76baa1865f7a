// The same pictures make the same file on any machine: the tool run on one
// processor, two, and all the machine has (decoded by as many workers,
// converted in bands by as many threads, coded by as many encoder threads)
// writes byte-identical files with every compressor that uses threads.
#include <sched.h>

#include <QFile>
#include <algorithm>

#include "CommandLineFixture.h"

namespace clitest {
namespace {

// Runs the child on the first count processors this process may use.
ChildSetup OnProcessors(int count) {
    return [count] {
        cpu_set_t usable;
        CPU_ZERO(&usable);
        sched_getaffinity(0, sizeof usable, &usable);
        cpu_set_t chosen;
        CPU_ZERO(&chosen);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
            if (CPU_ISSET(cpu, &usable)) {
                CPU_SET(cpu, &chosen);
                ++taken;
            }
        }
        sched_setaffinity(0, sizeof chosen, &chosen);
    };
}

int UsableProcessors() {
    cpu_set_t usable;
    CPU_ZERO(&usable);
    sched_getaffinity(0, sizeof usable, &usable);
    return CPU_COUNT(&usable);
}

class SameBytesTest : public CommandLineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SameBytesTest, OneProcessorTwoAndAllWriteTheSameFile) {
    // Large enough for several bands and several slices, of pictures that
    // differ from frame to frame.
    QStringList pictures;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "p" + std::to_string(i) + ".png";
        SavePicture(name, ColourPicture(640, 480, i));
        pictures.append(QString::fromStdString(name));
    }
    QByteArray first;
    std::vector<int> counts{1, 2, UsableProcessors()};
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    for (const int processors : counts) {
        SCOPED_TRACE(std::to_string(processors) + " processors");
        const ToolRun run = Run(QStringList{"-c", GetParam(), "-o", "out.avi"} + pictures,
                                OnProcessors(processors));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        QFile file(QString::fromStdString(PathOf("out.avi")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (first.isEmpty()) {
            first = bytes;
        } else {
            EXPECT_TRUE(bytes == first) << "the file differs from the one written on 1 processor";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ThreadedCompressors, SameBytesTest,
                         ::testing::Values("DIB", "MJPG", "FFV1", "HFYU", "ULRG", "XVID"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace clitest
