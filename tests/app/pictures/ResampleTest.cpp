// The frame path's scaler: weights that add up exactly (a flat picture
// stays flat with every filter), the mean of what each pixel covers when
// shrinking, on the stored values or in linear light, windows of rows that
// move down a tall picture, and kernels that keep what they should.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "app/pictures/Resample.h"

namespace {

QImage Filled(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

double Linear(double stored) {
    const double v = stored / 255;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Stored(double linear) {
    const double v =
        linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return v * 255;
}

const ResampleKernel kKernels[] = {ResampleKernel::Area, ResampleKernel::Lanczos3,
                                   ResampleKernel::CatmullRom};

TEST(Resample, FlatPicturesStayFlatWithEveryFilter) {
    const QRgb colour = qRgb(1, 128, 254);
    for (const ResampleKernel kernel : kKernels) {
        for (const bool linear : {false, true}) {
            for (const QSize size : {QSize(7, 5), QSize(61, 47), QSize(13, 40)}) {
                const QImage scaled = Resample(Filled(23, 17, colour), size,
                                               ResampleFilter{kernel, kernel, linear, linear});
                ASSERT_EQ(scaled.size(), size);
                for (int y = 0; y < size.height(); ++y) {
                    for (int x = 0; x < size.width(); ++x) {
                        ASSERT_EQ(scaled.pixel(x, y), qRgb(1, 128, 254))
                            << static_cast<int>(kernel) << " linear " << linear << " at " << x
                            << ", " << y << " of " << size.width() << " x " << size.height();
                    }
                }
            }
        }
    }
}

// Black and white pixels halved: the mean of their light is 0.5, stored
// as 188; the mean of their stored values is 127.5.
TEST(Resample, AreaShrinkingMixesLightOrStoredValues) {
    QImage checks(4, 2, QImage::Format_RGB888);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            checks.setPixel(x, y, (x + y) % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    const ResampleFilter area{ResampleKernel::Area, ResampleKernel::Area, true, true};
    const QImage linear = Resample(checks, QSize(2, 1), area);
    EXPECT_EQ(qRed(linear.pixel(0, 0)), std::lround(Stored(0.5)));
    EXPECT_EQ(qGreen(linear.pixel(1, 0)), 188);
    const ResampleFilter stored{ResampleKernel::Area, ResampleKernel::Area, false, false};
    EXPECT_EQ(qBlue(Resample(checks, QSize(2, 1), stored).pixel(0, 0)), 128);
}

// Three pixels into two: each output covers one and a half of them.
TEST(Resample, AreaShrinkingWeighsWhatEachPixelCovers) {
    QImage row(3, 1, QImage::Format_RGB888);
    row.setPixel(0, 0, qRgb(0, 0, 0));
    row.setPixel(1, 0, qRgb(90, 90, 90));
    row.setPixel(2, 0, qRgb(255, 255, 255));
    const ResampleFilter stored{ResampleKernel::Area, ResampleKernel::Area, false, false};
    const QImage scaled = Resample(row, QSize(2, 1), stored);
    EXPECT_EQ(qRed(scaled.pixel(0, 0)), 30);   // (0 + 90 / 2) / 1.5
    EXPECT_EQ(qRed(scaled.pixel(1, 0)), 200);  // (90 / 2 + 255) / 1.5
    const QImage light =
        Resample(row, QSize(2, 1), {ResampleKernel::Area, ResampleKernel::Area, true, true});
    EXPECT_NEAR(qRed(light.pixel(0, 0)), Stored(Linear(90) / 3), 0.5);
    EXPECT_NEAR(qRed(light.pixel(1, 0)), Stored((Linear(90) / 2 + 1) / 1.5), 0.5);
}

// A tall picture shrunk a hundredfold: each output row is the mean of its
// own hundred rows, however the window of rows moves.
TEST(Resample, EachOutputRowMixesItsOwnRows) {
    QImage tall(3, 1000, QImage::Format_RGB888);
    for (int y = 0; y < 1000; ++y) {
        const int v = (y * 37) % 256;
        for (int x = 0; x < 3; ++x) {
            tall.setPixel(x, y, qRgb(v, 255 - v, x * 100));
        }
    }
    const ResampleFilter stored{ResampleKernel::Area, ResampleKernel::Area, false, false};
    const QImage scaled = Resample(tall, QSize(3, 10), stored);
    for (int row = 0; row < 10; ++row) {
        double sum = 0;
        for (int y = row * 100; y < row * 100 + 100; ++y) {
            sum += (y * 37) % 256;
        }
        EXPECT_NEAR(qRed(scaled.pixel(1, row)), sum / 100, 0.5) << "row " << row;
        EXPECT_NEAR(qGreen(scaled.pixel(1, row)), 255 - sum / 100, 0.5) << "row " << row;
        EXPECT_EQ(qBlue(scaled.pixel(2, row)), 200);
    }
}

// Enlarged by a whole factor, Catmull-Rom passes through the samples it has
// and Lanczos nearly so; both keep a straight ramp straight inside it.
TEST(Resample, EnlargingKernelsKeepARamp) {
    QImage ramp(16, 1, QImage::Format_RGB888);
    for (int x = 0; x < 16; ++x) {
        ramp.setPixel(x, 0, qRgb(x * 16, x * 16, x * 16));
    }
    for (const ResampleKernel kernel : {ResampleKernel::Lanczos3, ResampleKernel::CatmullRom}) {
        const QImage scaled = Resample(ramp, QSize(64, 1), {kernel, kernel, false, false});
        for (int x = 12; x < 52; ++x) {
            // Output x's centre lies at input (x + 0.5) / 4 - 0.5.
            const double expected = ((x + 0.5) / 4 - 0.5) * 16;
            EXPECT_NEAR(qRed(scaled.pixel(x, 0)), expected, 1.0)
                << static_cast<int>(kernel) << " at " << x;
        }
    }
}

// The measured choice (bench/scaling_quality.py).
TEST(Resample, TheFrameFilterShrinksInLinearLightAndEnlargesOnStoredValues) {
    const ResampleFilter filter = FrameScaleFilter();
    EXPECT_EQ(filter.shrink, ResampleKernel::CatmullRom);
    EXPECT_TRUE(filter.linearLight);
    EXPECT_EQ(filter.enlarge, ResampleKernel::Lanczos3);
    EXPECT_FALSE(filter.linearLightEnlarging);
}

}  // namespace
