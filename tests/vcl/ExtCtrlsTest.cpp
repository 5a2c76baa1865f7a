/*
 * Tests how the image control paints its picture. Each test sizes a TImage and installs a picture
 * with known pixels through Picture(). It then renders the widget and compares chosen pixels with
 * the expected colours. The cases cover a stretched picture, a one-to-one picture, an empty
 * picture, a bitmap changed in place and a palette bitmap. Quadrants supplies the 2 x 2 source
 * pattern, and PixelOf reads one rendered pixel.
 */
#include "platform/vcl/ExtCtrls.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <vector>

#include "TestBitmaps.h"

namespace {

using test_bitmaps::Colour;
using test_bitmaps::Grey;

// 2 x 2: red, green on top; blue, white below.
QColor Quadrants(int x, int y) {
    // Indexed [y][x], so Quadrants(1, 0) is green (top right) and Quadrants(0, 1) is blue (bottom
    // left).
    static const QColor colours[2][2] = {{Qt::red, Qt::green}, {Qt::blue, Qt::white}};
    return colours[y][x];
}

// Renders the whole widget again on every call, so each probe sees the control as it paints now
// and not a cached frame.
QColor PixelOf(TImage& image, QPoint where) {
    return image.grab().toImage().pixelColor(where);
}

struct Probe {
    QPoint where;
    QColor colour;
};

// With stretch, the 2 x 2 picture fills 100 x 60, so each source pixel covers 50 x 30. Each probe
// sits two pixels in from a corner, far from the quadrant borders at x = 50 and y = 30.
TEST(TImage, StretchScalesThePictureToTheWholeRectangle) {
    TImage image;
    image.resize(100, 60);
    image.SetStretch(true);
    image.Picture().SetGraphic(Colour(2, 2, Quadrants).get());
    const std::vector<Probe> probes{
        {{2, 2}, Qt::red}, {{97, 2}, Qt::green}, {{2, 57}, Qt::blue}, {{97, 57}, Qt::white}};
    for (const Probe& probe : probes) {
        EXPECT_EQ(PixelOf(image, probe.where), probe.colour)
            << probe.where.x() << "," << probe.where.y();
    }
}

TEST(TImage, WithoutStretchDrawsOneToOneAtTheTopLeft) {
    TImage image;
    image.resize(100, 60);
    image.Picture().SetGraphic(Colour(2, 2, Quadrants).get());
    // Anything outside the 2 x 2 picture must show the control's Window palette colour, so (2, 2)
    // and (50, 30) are compared with it.
    const QColor background = image.palette().color(QPalette::Window);
    const std::vector<Probe> probes{{{0, 0}, Qt::red},    {{1, 0}, Qt::green},
                                    {{0, 1}, Qt::blue},   {{1, 1}, Qt::white},
                                    {{2, 2}, background}, {{50, 30}, background}};
    for (const Probe& probe : probes) {
        EXPECT_EQ(PixelOf(image, probe.where), probe.colour)
            << probe.where.x() << "," << probe.where.y();
    }
}

TEST(TImage, EmptyPictureLetsTheBackgroundShow) {
    TImage image;
    image.resize(40, 30);
    image.SetStretch(true);
    EXPECT_EQ(PixelOf(image, {20, 15}), image.palette().color(QPalette::Window));
}

TEST(TImage, ShowsAChangeMadeToItsBitmapInPlace) {
    TImage image;
    image.resize(40, 30);
    image.SetStretch(true);
    // The test keeps the pointer to the held bitmap and changes it only through Assign. The
    // control must therefore repaint on a change of the bitmap itself, without a new SetGraphic.
    TBitmap* shown = image.Picture().Bitmap();
    shown->Assign(*Colour(4, 4, [](int, int) { return QColor(Qt::red); }));
    EXPECT_EQ(PixelOf(image, {20, 15}), QColor(Qt::red));

    // Assigning an 8-bit grey 8 x 8 bitmap changes both the size and the format of the same
    // object. Grey value 0x40 goes through the grey table to (0x40, 0x40, 0x40).
    shown->Assign(*Grey(8, 8, [](int, int) { return 0x40; }));
    EXPECT_EQ(image.Picture().Bitmap(), shown);
    EXPECT_EQ(PixelOf(image, {20, 15}), QColor(0x40, 0x40, 0x40));
}

TEST(TImage, PaletteBitmapsAreDrawnThroughTheirColourTable) {
    TImage image;
    image.resize(16, 1);
    // x * 17 runs 0, 17, … 255 for x = 0..15, which spans the grey table from end to end. Without
    // stretch, each control pixel is one source pixel.
    image.Picture().SetGraphic(Grey(16, 1, [](int x, int) { return x * 17; }).get());
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(PixelOf(image, {x, 0}), QColor(x * 17, x * 17, x * 17)) << x;
    }
}

}  // namespace
