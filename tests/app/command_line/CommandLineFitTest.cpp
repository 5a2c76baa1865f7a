// --fit: pictures of another size than the first, at two mismatches each
// (smaller and larger, another aspect), checked frame for frame against
// frames the test draws itself; the one warning that names the first.
#include <QImage>
#include <cctype>
#include <ostream>

#include "CommandLineFixture.h"

namespace clitest {
namespace {

constexpr int kBlock = 4;  // pictures are drawn in blocks, so that halving them is exact

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// A picture of uniform blocks of side block, each of its own colour.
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

// picture drawn onto frame with its top-left at (left, top), cut at the
// frame's edges.
void DrawAt(testsupport::BgrImage& frame, const QImage& picture, int left, int top) {
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int fx = left + x;
            const int fy = top + y;
            if (fx < 0 || fy < 0 || fx >= frame.width || fy >= frame.height) {
                continue;
            }
            const QRgb colour = picture.pixel(x, y);
            std::uint8_t* to = frame.Pixel(fx, fy);
            to[0] = static_cast<std::uint8_t>(qBlue(colour));
            to[1] = static_cast<std::uint8_t>(qGreen(colour));
            to[2] = static_cast<std::uint8_t>(qRed(colour));
        }
    }
}

testsupport::BgrImage BlackFrame(int width, int height) {
    testsupport::BgrImage frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(static_cast<std::size_t>(width) * height * 3, 0);
    return frame;
}

// The second picture as the frame shows it: where, and at what scale.
struct Placement {
    int left;
    int top;
    bool halved;  // drawn at half its size
};

struct FitCase {
    const char* name;
    const char* fit;
    int width;  // of the second picture; the first is 48 x 36
    int height;
    Placement placement;
    bool overFirst;  // the first frame shows where the second does not reach
};

void PrintTo(const FitCase& c, std::ostream* out) {
    *out << c.name;
}

class FitTest : public CommandLineTest, public testing::WithParamInterface<FitCase> {};

TEST_P(FitTest, DrawsTheOtherSizeAsTheFitSays) {
    const FitCase& c = GetParam();
    const QImage first = BlockPicture(48, 36, kBlock, 1);
    // A scaled picture is smooth: the filter then makes it what the test can draw.
    const QImage second = c.placement.halved ? SmoothPicture(c.width, c.height, 2)
                                             : BlockPicture(c.width, c.height, kBlock, 2);
    SavePicture("first.png", first);
    SavePicture("second.png", second);
    SavePicture("third.png", second);
    QStringList arguments{"-c", "ffv1", "-o", "out.avi", "first.png", "second.png", "third.png"};
    if (c.fit != nullptr) {
        arguments += {"--fit", c.fit};
    }
    const ToolRun run = Run(arguments);
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // One line for the first picture of another size, none for the next.
    EXPECT_EQ(run.err, "aviwriter: warning: 'second.png' is " + std::to_string(c.width) + " x " +
                           std::to_string(c.height) +
                           ", the frames 48 x 36: it and any other such picture are fitted by " +
                           (c.fit != nullptr ? Lower(c.fit) : "crop") + " (see --fit)\n");

    testsupport::BgrImage frame = BlackFrame(48, 36);
    DrawAt(frame, first, 0, 0);
    const testsupport::BgrImage firstFrame = frame;
    if (!c.overFirst) {
        frame = BlackFrame(48, 36);
    }
    const QImage shown = c.placement.halved ? SmoothPicture(c.width / 2, c.height / 2, 2) : second;
    DrawAt(frame, shown, c.placement.left, c.placement.top);
    ExpectFrames(PathOf("out.avi"), {firstFrame, frame, frame}, c.placement.halved ? 40.0 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fits, FitTest,
    testing::Values(FitCase{"CropByDefaultSmaller", nullptr, 24, 16, {0, 0, false}, true},
                    FitCase{"CropLargerIsCut", "crop", 64, 20, {0, 0, false}, true},
                    FitCase{"PadSmallerIsCentred", "pad", 24, 16, {12, 10, false}, false},
                    FitCase{"PadLargerIsCentredAndCut", "pad", 64, 20, {-8, 8, false}, false},
                    FitCase{"ScaleLargerOfTheSameAspect", "scale", 96, 72, {0, 0, true}, false},
                    FitCase{
                        "ScaleWiderIsCentredBetweenBars", "SCALE", 96, 36, {0, 9, true}, false}),
    [](const testing::TestParamInfo<FitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace clitest
