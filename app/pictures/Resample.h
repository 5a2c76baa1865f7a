// Scaling a picture of 24-bit pixels to another size, on the calling
// thread: Qt's smooth scaling shares its work out to Qt's global thread
// pool and waits for it (see TiledConversion.h), and its bilinear filter
// blurs what it enlarges and aliases what it shrinks by more than half.
//
// Separable: each row is filtered across, then each column down, through a
// ring of as many filtered rows as one output row takes, so the memory is a
// few rows whatever the picture's size. Weights are whole numbers that add
// up exactly, and every step is integer arithmetic on 16-bit samples: the
// same picture scales to the same bytes on any machine.
#pragma once

#include <QImage>
#include <QSize>

enum class ResampleKernel {
    Area,        // each output pixel the mean of the input it covers (a box of its size)
    Lanczos3,    // windowed sinc over three lobes, widened by the factor when shrinking
    CatmullRom,  // the cubic through the samples (bicubic with a = -0.5)
};

struct ResampleFilter {
    ResampleKernel shrink = ResampleKernel::Area;       // along a side that gets shorter
    ResampleKernel enlarge = ResampleKernel::Lanczos3;  // along a side that gets longer
    // Filtered in linear light (sRGB decoded first, encoded after), as light
    // mixes, rather than on the stored values, which darkens fine detail.
    bool linearLight = true;
};

// The filter the frame path scales with: the measured best of these
// (bench/scaling_quality.py).
ResampleFilter FrameScaleFilter();

// image (Format_RGB888 or Format_BGR888) at size, in the same format;
// size's sides at least 1. Throws std::bad_alloc when it cannot be had.
QImage Resample(const QImage& image, QSize size, const ResampleFilter& filter);
