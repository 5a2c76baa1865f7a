// Pictures for the screen: the whole picture as its pixels are, and a large
// one reduced to a preview's size, each preview pixel the mean of its block.
#include "platform/vcl/BitmapToQImage.h"

#include <gtest/gtest.h>

#include <QColor>

#include "TestBitmaps.h"
#include "platform/vcl/Graphics.h"

namespace {

using test_bitmaps::Colour;
using test_bitmaps::Grey;

// A 4 x 2 grid of distinct colours, each cell 10 x 10 pixels.
QColor Cell(int x, int y) {
    return QColor::fromRgb(40 * (x / 10) + 20, 100 * (y / 10) + 30, 7 * (x / 10) + 50 * (y / 10));
}

TEST(ReducedImageOfBitmap, EachPixelIsTheMeanOfItsBlock) {
    const auto bitmap = Colour(40, 20, Cell);
    const QImage reduced = ReducedImageOfBitmap(*bitmap, QSize(4, 2));
    ASSERT_EQ(reduced.size(), QSize(4, 2));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(reduced.pixelColor(x, y), Cell(10 * x, 10 * y)) << x << "," << y;
        }
    }
}

TEST(ReducedImageOfBitmap, AnIndexedPictureIsReducedThroughItsColours) {
    const auto bitmap = Grey(40, 20, [](int x, int) { return x < 20 ? 10 : 200; });
    const QImage reduced = ReducedImageOfBitmap(*bitmap, QSize(2, 1));
    EXPECT_EQ(reduced.pixelColor(0, 0), QColor(10, 10, 10));
    EXPECT_EQ(reduced.pixelColor(1, 0), QColor(200, 200, 200));
}

TEST(ImageOfBitmap, TheWholePictureAsItsPixelsAre) {
    const auto bitmap = Colour(40, 20, Cell);
    const QImage image = ImageOfBitmap(*bitmap);
    ASSERT_EQ(image.size(), QSize(40, 20));
    EXPECT_EQ(image.pixelColor(0, 0), Cell(0, 0));
    EXPECT_EQ(image.pixelColor(39, 19), Cell(39, 19));
}

}  // namespace
