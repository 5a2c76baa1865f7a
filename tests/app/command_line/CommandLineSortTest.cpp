// --sort on a camera's folder whose counter wrapped (IMG_9998, IMG_9999,
// IMG_0001, IMG_0002 in the order taken): by name, by the files' times the
// test sets, by EXIF capture times the test writes (one picture without,
// which falls back to its file's time); folders, patterns and runs of names
// sorted, --list kept; the one line that tells the order. And the hints of
// patterns: where the numbers start, and what follows a gap.
#include <fcntl.h>
#include <sys/stat.h>

#include <ostream>

#include "CommandLineFixture.h"
#include "tests/app/pictures/ExifSamples.h"
#include "tests/app/pictures/PictureSamples.h"

namespace clitest {
namespace {

// Capture times are local times: the child reads them in UTC.
const Environment kUtc{"TZ=UTC"};

void SetFileTime(const std::string& path, std::int64_t seconds) {
    const timespec times[2] = {{static_cast<time_t>(seconds), 0},
                               {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

struct SortCase {
    const char* name;
    QStringList arguments;  // besides -c ffv1 -o out.avi
    std::string message;    // the whole of stderr
    std::vector<std::string> frames;
};

void PrintTo(const SortCase& c, std::ostream* out) {
    *out << c.name;
}

class SortTest : public CommandLineTest, public testing::WithParamInterface<SortCase> {
  protected:
    // Taken in the order 9998, 9999, 0001, 0002 (file times 100 s apart,
    // 0003 at 0002's time), with capture times that put 0002 first; 9999
    // has none and keeps its file's time.
    void SetUp() override {
        using namespace picturetest;
        std::filesystem::create_directory(PathOf("wrap"));
        struct Shot {
            const char* name;
            std::int64_t fileTime;
            const char* captured;  // UTC
        };
        const Shot shots[] = {
            {"wrap/IMG_0001.jpg", 1'600'000'300, "2020:09:13 12:20:00"},
            {"wrap/IMG_0002.jpg", 1'600'000'400, "2020:09:13 12:00:00"},
            {"wrap/IMG_0003.jpg", 1'600'000'400, "2020:09:13 12:40:00"},
            {"wrap/IMG_9998.jpg", 1'600'000'100, "2020:09:13 12:10:00"},
            {"wrap/IMG_9999.jpg", 1'600'000'200, nullptr},
        };
        int seed = 0;
        for (const Shot& shot : shots) {
            ExifSpec spec;
            spec.original = shot.captured != nullptr ? shot.captured : "";
            const std::string jpeg = Encoded(ColourPicture(16, 12, ++seed), "jpeg");
            testsupport::WriteWholeFile(
                PathOf(shot.name),
                shot.captured != nullptr ? WithExif(jpeg, "jpeg", ExifBlock(spec)) : jpeg);
            SetFileTime(PathOf(shot.name), shot.fileTime);
        }
        testsupport::WriteWholeFile(PathOf("order.txt"),
                                    "wrap/IMG_0002.jpg\nwrap/IMG_9998.jpg\nwrap/IMG_0001.jpg\n");
    }
};

TEST_P(SortTest, PicturesComeInTheOrderAsked) {
    const SortCase& c = GetParam();
    const ToolRun run = Run(QStringList{"-c", "ffv1", "-o", "out.avi"} + c.arguments, {}, kUtc);
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, c.message);
    QStringList paths;
    for (const std::string& frame : c.frames) {
        paths.append(QString::fromStdString(PathOf("wrap/IMG_" + frame + ".jpg")));
    }
    ExpectFrames(PathOf("out.avi"), ExpectedFrames(paths));
}

const std::string kByTime = "aviwriter: 5 pictures ordered by their files' modification times\n";
const std::string kByExif =
    "aviwriter: 5 pictures ordered by capture time: 4 by their EXIF data, 1 by their file's "
    "modification time\n";

INSTANTIATE_TEST_SUITE_P(
    Orders, SortTest,
    testing::Values(
        SortCase{"FolderByNameAsBefore", {"wrap"}, "", {"0001", "0002", "0003", "9998", "9999"}},
        SortCase{"FolderByNameWhenAsked",
                 {"--sort", "NAME", "wrap/"},
                 "",
                 {"0001", "0002", "0003", "9998", "9999"}},
        // Equal times (0002 and 0003) keep natural order.
        SortCase{"FolderByFileTime",
                 {"--sort", "time", "wrap"},
                 kByTime,
                 {"9998", "9999", "0001", "0002", "0003"}},
        // 9999 has no capture time: its file's time, 12:30 UTC, goes
        // between 0001's 12:20 and 0003's 12:40.
        SortCase{"FolderByCaptureTime",
                 {"--sort=exif", "wrap"},
                 kByExif,
                 {"0002", "9998", "0001", "9999", "0003"}},
        SortCase{"PatternByFileTime",
                 {"--sort", "time", "wrap/IMG_%04d.jpg"},
                 "aviwriter: 'wrap/IMG_%04d.jpg': 3 pictures, numbered 1 to 3; 2 more follow "
                 "the missing number 4, from 9998 on (--start-number 9998 starts there)\n"
                 "aviwriter: 3 pictures ordered by their files' modification times\n",
                 {"0001", "0002", "0003"}},
        SortCase{"NamesOneAfterAnotherByFileTime",
                 {"--sort", "time", "wrap/IMG_0002.jpg", "wrap/IMG_9999.jpg", "wrap/IMG_0001.jpg"},
                 "aviwriter: 3 pictures ordered by their files' modification times\n",
                 {"9999", "0001", "0002"}},
        SortCase{
            "ListsKeepTheirOrder",
            {"--sort", "exif", "--list", "order.txt", "wrap/IMG_0003.jpg", "wrap/IMG_9998.jpg"},
            "aviwriter: 2 pictures ordered by capture time: 2 by their EXIF data, 0 by "
            "their file's modification time\n",
            {"0002", "9998", "0001", "9998", "0003"}},
        SortCase{"OnlyListsToOrder",
                 {"--sort", "time", "--list", "order.txt"},
                 "aviwriter: --sort: no folder, pattern or picture names to order (--list "
                 "files keep their order)\n",
                 {"0002", "9998", "0001"}},
        SortCase{"QuietSaysNothing",
                 {"--quiet", "--sort", "time", "wrap/IMG_%04d.jpg"},
                 "",
                 {"0001", "0002", "0003"}}),
    [](const testing::TestParamInfo<SortCase>& info) { return info.param.name; });

// A camera's counter that starts high: the pattern names where it starts.
TEST_F(CommandLineTest, APatternThatFindsNothingNamesWhereItsNumbersStart) {
    for (const char* name : {"seq/f1234.png", "seq/f1235.png", "seq/g7.png"}) {
        std::filesystem::create_directories(PathOf("seq"));
        SavePicture(name, ColourPicture(8, 6, 1));
    }
    const std::pair<QStringList, std::string> cases[] = {
        {{"seq/f%d.png"},
         "aviwriter: no picture given by 'seq/f%d.png': no file numbered 0 to 4 (the first "
         "number there is 1234: give --start-number 1234)\n"},
        {{"--start-number", "1236", "seq/f%d.png"},
         "aviwriter: no picture given by 'seq/f%d.png': no file numbered 1236 (the first number "
         "there is 1234: give --start-number 1234)\n"},
        {{"--start-number", "5", "seq/g%d.png"},
         "aviwriter: no picture given by 'seq/g%d.png': no file numbered 5 (the next number "
         "there is 7: give --start-number 7)\n"},
        {{"seq/h%d.png"},
         "aviwriter: no picture given by 'seq/h%d.png': no file numbered 0 to 4\n"},
    };
    for (const auto& [arguments, message] : cases) {
        const ToolRun run = Run(QStringList{"-o", "out.avi"} + arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, message);
    }
}

}  // namespace
}  // namespace clitest
