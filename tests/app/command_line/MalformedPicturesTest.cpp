// Hostile pictures given to the real tool, as the first picture and after
// good ones: refused by name before the output is touched (the earlier file
// byte for byte, nothing else left), with the exit status of a usage error
// for a size over the limit, within bounded memory: each child runs under an
// address-space limit of 512 MB, so that a picture that makes the tool
// allocate what its header claims fails the test instead of the machine.
// The sanitizer build reserves terabytes of address space for its shadow
// memory and cannot run under such a limit: there the limit is left out.
#include <signal.h>
#include <sys/resource.h>

#include <ostream>

#include "CommandLineFixture.h"
#include "tests/app/pictures/MalformedPictures.h"
#include "tests/app/pictures/PictureKinds.h"
#include "tests/app/pictures/PictureSamples.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AVIWRITER_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define AVIWRITER_ADDRESS_SANITIZER 1
#endif

namespace clitest {
namespace {

using picturetest::Malformed;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

const std::string kEarlierContent = "an earlier file of that name";

#ifdef AVIWRITER_ADDRESS_SANITIZER
constexpr bool kMemoryLimited = false;
#else
constexpr bool kMemoryLimited = true;
#endif

ChildSetup WithinMemory() {
    if (!kMemoryLimited) {
        return {};
    }
    return [] {
        const rlimit limit{512u << 20, 512u << 20};
        setrlimit(RLIMIT_AS, &limit);
    };
}

enum class Position { First, AfterGoodOnes };

struct MalformedCase {
    Malformed picture;
    Position position;
};

void PrintTo(const MalformedCase& c, std::ostream* out) {
    *out << c.picture.name << (c.position == Position::First ? " first" : " later");
}

std::vector<MalformedCase> EveryPictureAtBothPositions() {
    std::vector<MalformedCase> cases;
    for (const Malformed& picture : picturetest::MalformedPictures()) {
        cases.push_back({picture, Position::First});
        cases.push_back({picture, Position::AfterGoodOnes});
    }
    return cases;
}

class MalformedPictureTest : public CommandLineTest,
                             public testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedPictureTest, IsRefusedByNameAndTheEarlierFileStays) {
    const MalformedCase& c = GetParam();
    SavePicture("good.bmp", ColourPicture(48, 36, 1));
    WriteWholeFile(PathOf("out.avi"), kEarlierContent);
    const QString bad = QString::fromStdString("bad" + c.picture.extension);
    picturetest::WriteMalformed(PathOf(bad.toStdString()), c.picture);
    const std::vector<std::string> before = FolderNames();

    const QStringList pictures = c.position == Position::First
                                     ? QStringList{bad, "good.bmp"}
                                     : QStringList{"good.bmp", "good.bmp", bad};
    const ToolRun run = Run(QStringList{"-o", "out.avi"} + pictures, WithinMemory());
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, c.picture.tooLarge ? 2 : 1);
    EXPECT_EQ(run.err, "aviwriter: cannot read picture '" + bad.toStdString() +
                           "': " + c.picture.reason + "\n");
    EXPECT_EQ(ReadWholeFile(PathOf("out.avi")), kEarlierContent);
    EXPECT_EQ(FolderNames(), before) << "nothing left behind";
}

INSTANTIATE_TEST_SUITE_P(Pictures, MalformedPictureTest,
                         testing::ValuesIn(EveryPictureAtBothPositions()),
                         [](const testing::TestParamInfo<MalformedCase>& info) {
                             return info.param.picture.name +
                                    (info.param.position == Position::First ? "First" : "Later");
                         });

// A picture whose header is right but which needs more memory than there
// is: named, not "std::bad_alloc" nor "damaged", and the earlier file
// stays, also when it comes after the file was begun.
TEST_F(CommandLineTest, APictureLargerThanTheMemoryIsNamed) {
    if (!kMemoryLimited) {
        GTEST_SKIP() << "the sanitizer build runs without an address-space limit";
    }
    // 16,000 x 12,000 at 24 bits: 576 MB of pixels, a hole on disk.
    const std::uint32_t rowBytes = 16000 * 3;
    std::string header = picturetest::BmpBytes(picturetest::Shape(16000, 12000, 24));
    picturetest::WriteMalformed(
        PathOf("big.bmp"),
        Malformed{"", "", header, header.size() + std::uint64_t{rowBytes} * 12000, false, ""});
    SavePicture("good.bmp", ColourPicture(48, 36, 1));
    WriteWholeFile(PathOf("out.avi"), kEarlierContent);
    const std::vector<std::string> before = FolderNames();
    for (const QStringList& pictures :
         {QStringList{"big.bmp"}, QStringList{"good.bmp", "big.bmp"}}) {
        const ToolRun run = Run(QStringList{"-o", "out.avi"} + pictures, WithinMemory());
        ASSERT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, 1);
        // After a first picture, the other size is named before the decode fails.
        const std::string sizeWarning =
            pictures.size() == 1 ? ""
                                 : "aviwriter: warning: 'big.bmp' is 16000 x 12000, the frames "
                                   "48 x 36: it and any other such picture are fitted by crop "
                                   "(see --fit)\n";
        EXPECT_EQ(run.err, sizeWarning +
                               "aviwriter: cannot read picture 'big.bmp': there is not enough "
                               "memory to decode it\n");
        EXPECT_EQ(ReadWholeFile(PathOf("out.avi")), kEarlierContent);
        EXPECT_EQ(FolderNames(), before);
    }
    // The largest canvas, whose reader fails for memory without saying so.
    const QImage frame = ColourPicture(16, 16, 2);
    WriteWholeFile(
        PathOf("canvas.webp"),
        picturetest::AnimatedWebp(16384, 16384, picturetest::Encoded(frame, "webp"), 16, 16));
    const ToolRun canvas = Run({"-o", "out.avi", "canvas.webp"}, WithinMemory());
    ASSERT_FALSE(canvas.crashed);
    EXPECT_EQ(canvas.exitCode, 1);
    EXPECT_EQ(canvas.err,
              "aviwriter: cannot read picture 'canvas.webp': there is not enough memory to "
              "decode it\n");
    EXPECT_EQ(ReadWholeFile(PathOf("out.avi")), kEarlierContent);
}

// A PNG followed by 3 GB of nothing: the picture is what its chunks hold up
// to IEND, and the rest of the file is never read.
TEST_F(CommandLineTest, ATailAfterThePictureIsNeverRead) {
    const QImage picture = ColourPicture(48, 36, 3);
    const std::string png = picturetest::Encoded(picture, "png");
    picturetest::WriteMalformed(PathOf("tail.png"), Malformed{"", "", png, 3ull << 30, false, ""});
    const ToolRun run = Run({"-c", "ffv1", "-o", "out.avi", "tail.png"}, WithinMemory());
    ASSERT_FALSE(run.crashed);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    WriteWholeFile(PathOf("plain.png"), png);
    ExpectFrames(PathOf("out.avi"), ExpectedFrames({QString::fromStdString(PathOf("plain.png"))}));
}

// Thousands of good pictures and a 10-byte "BM" file at the end: refused
// before the output is opened, so a missing output folder is never reached.
TEST_F(CommandLineTest, OneBadPictureAmongThousandsIsFoundBeforeWriting) {
    SavePicture("good.bmp", ColourPicture(48, 36, 1));
    const std::string good = ReadWholeFile(PathOf("good.bmp"));
    QStringList arguments{"-o", "nofolder/out.avi"};
    for (int i = 0; i < 2999; ++i) {
        const std::string name = "p" + std::to_string(i) + ".bmp";
        WriteWholeFile(PathOf(name), good);
        arguments.append(QString::fromStdString(name));
    }
    WriteWholeFile(PathOf("bad.bmp"), std::string("BM\0\0\0\0\0\0\0\0", 10));
    arguments.append("bad.bmp");
    const ToolRun run = Run(arguments, WithinMemory());
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "aviwriter: cannot read picture 'bad.bmp': its data ends early\n");
}

}  // namespace
}  // namespace clitest
