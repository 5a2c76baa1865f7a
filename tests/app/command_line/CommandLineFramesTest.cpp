// How pictures become frames beyond one frame each at the first's size:
// --size with each --fit, the first picture and one of another aspect both
// fitted, checked frame for frame against canvases the test draws; the
// compressor's even sides with their warning; --seconds-per-picture read
// back by libavformat; EXIF orientation and transparency end to end.
#include <QImage>
#include <algorithm>
#include <ostream>

#include "CommandLineFixture.h"
#include "tests/app/pictures/ExifSamples.h"
#include "tests/app/pictures/PictureSamples.h"

namespace clitest {
namespace {

using testsupport::AviProbe;
using testsupport::BgrImage;

// Uniform blocks of side block, each of its own colour: shrunk by a whole
// factor of the block, every output pixel covers one block.
QImage BlockPicture(int width, int height, int block, int seed) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int bx = x / block;
            const int by = y / block;
            image.setPixel(x, y,
                           qRgb((bx * 37 + seed * 50) & 0xFF, (by * 53 + seed * 20) & 0xFF,
                                ((bx ^ by) * 29 + seed * 7) & 0xFF));
        }
    }
    return image;
}

// Colours that change evenly across the picture, by where a pixel's centre
// lies in it: scaled by any even filter, it becomes the same picture at the
// smaller size, but for the filter's rounding and its edges.
QImage SmoothPicture(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = (x + 0.5) / width;
            const double v = (y + 0.5) / height;
            image.setPixel(x, y,
                           qRgb(static_cast<int>(40 + 170 * u), static_cast<int>(40 + 170 * v),
                                static_cast<int>(60 + 30 * seed + 80 * (u + v) / 2)));
        }
    }
    return image;
}

BgrImage Canvas(int width, int height, QRgb colour) {
    BgrImage frame{width, height, {}};
    frame.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (int i = 0; i < width * height; ++i) {
        frame.pixels[i * 3] = static_cast<std::uint8_t>(qBlue(colour));
        frame.pixels[i * 3 + 1] = static_cast<std::uint8_t>(qGreen(colour));
        frame.pixels[i * 3 + 2] = static_cast<std::uint8_t>(qRed(colour));
    }
    return frame;
}

void DrawAt(BgrImage& frame, const QImage& picture, int left, int top) {
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int fx = left + x;
            const int fy = top + y;
            if (fx >= 0 && fy >= 0 && fx < frame.width && fy < frame.height) {
                const QRgb colour = picture.pixel(x, y);
                std::uint8_t* to = frame.Pixel(fx, fy);
                to[0] = static_cast<std::uint8_t>(qBlue(colour));
                to[1] = static_cast<std::uint8_t>(qGreen(colour));
                to[2] = static_cast<std::uint8_t>(qRed(colour));
            }
        }
    }
}

// Where a picture lands: at (left, top), shrunk by divisor (1: as it is).
// Fitted, the pictures are smooth ones: any even filter turns them into
// the same picture at the smaller size.
struct Place {
    int left;
    int top;
    int divisor;
};

struct SizeCase {
    const char* name;
    QStringList options;
    QSize frame;
    QRgb surround;
    Place first;     // of first.png, 48 x 36 in blocks of 4
    Place second;    // of wide.png, 96 x 36 in blocks of 4
    bool overFirst;  // crop: the second frame keeps what the first left
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name;
}

class SizeTest : public CommandLineTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(SizeTest, EveryPictureFillsTheFrameAsTheFitSays) {
    const SizeCase& c = GetParam();
    SavePicture("first.png", SmoothPicture(48, 36, 1));
    SavePicture("wide.png", SmoothPicture(96, 36, 2));
    const ToolRun run = Run(QStringList{"-c", "ffv1", "-o", "out.avi"} + c.options +
                            QStringList{"first.png", "wide.png"});
    ASSERT_FALSE(run.crashed);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("instead of"), std::string::npos) << "FFV1 takes any size";

    const auto shown = [](int width, int height, int seed, const Place& place) {
        return SmoothPicture(width / place.divisor, height / place.divisor, seed);
    };
    BgrImage first = Canvas(c.frame.width(), c.frame.height(), c.surround);
    DrawAt(first, shown(48, 36, 1, c.first), c.first.left, c.first.top);
    BgrImage second = c.overFirst ? first : Canvas(c.frame.width(), c.frame.height(), c.surround);
    DrawAt(second, shown(96, 36, 2, c.second), c.second.left, c.second.top);
    // Scaled, within the filter's rounding and its edges; else exactly.
    const bool scaled = c.first.divisor > 1 || c.second.divisor > 1;
    ExpectFrames(PathOf("out.avi"), {first, second}, scaled ? 40.0 : 0);
}

const QRgb kBlack = qRgb(0, 0, 0);

INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeTest,
    testing::Values(SizeCase{"BothSidesScaledByDefault",
                             {"--size", "24x18"},
                             {24, 18},
                             kBlack,
                             {0, 0, 2},
                             {0, 4, 4},
                             false},
                    SizeCase{"WidthFollowsTheFirstsAspect",
                             {"--size", "24x"},
                             {24, 18},
                             kBlack,
                             {0, 0, 2},
                             {0, 4, 4},
                             false},
                    SizeCase{"HeightFollowsTheFirstsAspect",
                             {"-s", "X18"},
                             {24, 18},
                             kBlack,
                             {0, 0, 2},
                             {0, 4, 4},
                             false},
                    SizeCase{"ScaleOnABackground",
                             {"--size=24x24", "--background", "#102030"},
                             {24, 24},
                             qRgb(0x10, 0x20, 0x30),
                             {0, 3, 2},
                             {0, 7, 4},
                             false},
                    SizeCase{"PadCentresAndCuts",
                             {"--size", "24x18", "--fit", "pad"},
                             {24, 18},
                             kBlack,
                             {-12, -9, 1},
                             {-36, -9, 1},
                             false},
                    SizeCase{"PadOnANamedColour",
                             {"--size", "60x40", "--fit=pad", "--background", "Navy"},
                             {60, 40},
                             qRgb(0, 0, 128),
                             {6, 2, 1},
                             {-18, 2, 1},
                             false},
                    SizeCase{"CropAtTheTopLeft",
                             {"--size", "24x18", "--fit", "crop"},
                             {24, 18},
                             kBlack,
                             {0, 0, 1},
                             {0, 0, 1},
                             true},
                    SizeCase{"CropOfASmallerFirstOnTheBackground",
                             {"--size", "60x40", "--fit", "crop", "--background", "white"},
                             {60, 40},
                             qRgb(255, 255, 255),
                             {0, 0, 1},
                             {0, 0, 1},
                             true}),
    [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

// Enlarged, a smooth picture comes out as a good smooth scaling makes it.
TEST_F(CommandLineTest, EnlargedPicturesAreSmooth) {
    QImage gradient(40, 30, QImage::Format_RGB888);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            gradient.setPixel(x, y, qRgb(x * 6, y * 8, 255 - x * 3 - y * 2));
        }
    }
    SavePicture("gradient.png", gradient);
    const ToolRun run = Run({"-c", "ffv1", "--size", "100x", "-o", "out.avi", "gradient.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QImage smooth = gradient.scaled(100, 75, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    BgrImage expected = Canvas(100, 75, kBlack);
    DrawAt(expected, smooth, 0, 0);
    ExpectFrames(PathOf("out.avi"), {expected}, 38.0);
}

// H.264 takes even sides only: an odd size asked for is rounded, once said.
TEST_F(CommandLineTest, OddSizesAreRoundedForCompressorsThatNeedEvenOnes) {
    SavePicture("first.png", BlockPicture(48, 36, 4, 1));
    SavePicture("second.png", BlockPicture(48, 36, 4, 2));
    const ToolRun run =
        Run({"-c", "h264", "--size", "47x35", "-o", "out.avi", "first.png", "second.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.rfind("aviwriter: warning: frames of 46 x 34 instead of 47 x 35: ", 0), 0u)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    const AviProbe probe(PathOf("out.avi"));
    EXPECT_EQ(probe.Width(), 46);
    EXPECT_EQ(probe.Height(), 34);
    // Without --size nothing is scaled: an odd picture is refused, and
    // the reason names the way out.
    SavePicture("odd.png", BlockPicture(47, 35, 4, 1));
    const ToolRun odd = Run({"-c", "h264", "-o", "odd.avi", "odd.png"});
    EXPECT_EQ(odd.exitCode, 2);
    EXPECT_NE(odd.err.find("47 x 35"), std::string::npos) << odd.err;
}

// Half a second a picture at 10 frames per second: five frames each, the
// four after a picture's first repeating it, the file's last compressed.
TEST_F(CommandLineTest, EachPictureIsHeldForItsSeconds) {
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "p" + std::to_string(i) + ".png";
        SavePicture(name, BlockPicture(16, 12, 4, i));
        names.append(QString::fromStdString(name));
    }
    const ToolRun run = Run(
        QStringList{"-c", "ffv1", "--fps", "10", "--seconds-per-picture", "0.5", "-o", "out.avi"} +
        names);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const AviProbe probe(PathOf("out.avi"));
    EXPECT_EQ(probe.DeclaredFrameCount(), 15);
    EXPECT_DOUBLE_EQ(probe.DurationSeconds(), 1.5);
    std::vector<std::int64_t> stored;
    for (const testsupport::ProbedPacket& packet : probe.Packets()) {
        stored.push_back(packet.position);
    }
    EXPECT_EQ(stored, (std::vector<std::int64_t>{0, 5, 10, 14}));
    std::vector<BgrImage> expected;
    for (int i = 0; i < 15; ++i) {
        BgrImage frame = Canvas(16, 12, kBlack);
        DrawAt(frame, BlockPicture(16, 12, 4, std::min(i / 5, 2)), 0, 0);
        expected.push_back(frame);
    }
    ExpectFrames(PathOf("out.avi"), expected);

    // Less than a frame's time is still a frame. A fractional number of
    // frames a picture starts each picture at its time to the nearest
    // frame, so that the show keeps its length: 0.25 s at 10 fps gives the
    // three pictures 3, 2 and 3 frames, 0.8 s, not 3 each.
    const struct {
        const char* seconds;
        int frames;
        std::vector<std::int64_t> stored;
    } shorter[] = {{"0.01", 3, {0, 1, 2}}, {"0.25", 8, {0, 3, 5, 7}}};
    for (const auto& c : shorter) {
        SCOPED_TRACE(c.seconds);
        ASSERT_EQ(Run(QStringList{"-c", "ffv1", "--fps", "10", "--seconds-per-picture", c.seconds,
                                  "-o", "short.avi"} +
                      names)
                      .exitCode,
                  0);
        const AviProbe shortProbe(PathOf("short.avi"));
        EXPECT_EQ(shortProbe.DeclaredFrameCount(), c.frames);
        std::vector<std::int64_t> positions;
        for (const testsupport::ProbedPacket& packet : shortProbe.Packets()) {
            positions.push_back(packet.position);
        }
        EXPECT_EQ(positions, c.stored);
    }
}

TEST_F(CommandLineTest, FrameOptionsRefuseWhatTheyCannotTake) {
    SavePicture("p.png", BlockPicture(16, 12, 4, 0));
    const std::pair<QStringList, std::string> refusals[] = {
        {{"--size", "0x10"}, "frame size '0x10' is not WxH, Wx or xH with sides from 1 to 16384"},
        {{"--size", "x"}, "frame size 'x' is not WxH, Wx or xH with sides from 1 to 16384"},
        {{"--size", "20000x10"}, "frame size '20000x10' is not WxH"},
        {{"--background", "#12345"}, "background '#12345' is not a colour name or #rrggbb"},
        {{"--background", "transparent"}, "background 'transparent' is not a colour name"},
        {{"--background", "nosuchcolour"}, "background 'nosuchcolour' is not a colour name"},
        {{"--seconds-per-picture", "0"}, "seconds per picture '0' is not a number of seconds"},
        {{"--seconds-per-picture", "1/3"}, "seconds per picture '1/3' is not a number"},
        {{"--sort", "date"}, "unknown order 'date' (name, time or exif)"},
    };
    for (const auto& [options, message] : refusals) {
        const ToolRun run = Run(QStringList{"-o", "out.avi", "p.png"} + options);
        EXPECT_EQ(run.exitCode, 2) << options.join(' ').toStdString();
        EXPECT_EQ(run.err.rfind("aviwriter: " + message, 0), 0u) << run.err;
    }
}

// A phone's photograph stored on its side: the frames follow it as shown.
TEST_F(CommandLineTest, FramesFollowTheFirstPictureAsShown) {
    using namespace picturetest;
    const QImage stored = BlockPicture(24, 16, 8, 1);
    ExifSpec turned;
    turned.orientation = 6;
    testsupport::WriteWholeFile(PathOf("turned.jpg"),
                                WithExif(Encoded(stored, "jpeg"), "jpeg", ExifBlock(turned)));
    SavePicture("plain.png", BlockPicture(24, 16, 8, 2));
    const ToolRun run = Run({"-c", "ffv1", "-o", "out.avi", "turned.jpg", "plain.png"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err,
              "aviwriter: warning: 'plain.png' is 24 x 16, the frames 16 x 24: it and any other "
              "such picture are fitted by crop (see --fit)\n");
    EXPECT_EQ(AviProbe(PathOf("out.avi")).Width(), 16);
    const ToolRun kept =
        Run({"-c", "ffv1", "--no-auto-rotate", "-o", "kept.avi", "turned.jpg", "plain.png"});
    ASSERT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_EQ(kept.err, "");
    EXPECT_EQ(AviProbe(PathOf("kept.avi")).Width(), 24);
}

TEST_F(CommandLineTest, TransparencyShowsTheBackground) {
    // Four rows: FFV1 frames of two rows come back with their first row
    // black (libavcodec 5.1, before frame choices existed too).
    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(qRgba(255, 0, 0, 0));  // red that must never show
    image.setPixel(1, 0, qRgba(0, 0, 255, 255));
    SavePicture("alpha.png", image);
    for (const auto& [options, background] :
         {std::pair{QStringList{}, qRgb(255, 255, 255)},
          std::pair{QStringList{"--background", "#204060"}, qRgb(0x20, 0x40, 0x60)}}) {
        ASSERT_EQ(Run(QStringList{"-c", "ffv1", "-o", "out.avi", "alpha.png"} + options).exitCode,
                  0);
        BgrImage expected = Canvas(8, 4, background);
        DrawAt(expected, image.copy(1, 0, 1, 1).convertToFormat(QImage::Format_RGB888), 1, 0);
        ExpectFrames(PathOf("out.avi"), {expected});
    }
}

}  // namespace
}  // namespace clitest
