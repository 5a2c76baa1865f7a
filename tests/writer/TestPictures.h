// Source pictures for writer tests, built from BMP bytes so that every pixel
// is known, and the frames the writer is expected to produce from them.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/vcl/Graphics.h"
#include "tests/support/AviProbe.h"

namespace writertest {

// A 24-bit picture whose pixels depend on x, y and seed, with fine detail so
// that a shifted, flipped or clipped frame cannot pass for the right one.
testsupport::BgrImage ColourPattern(int width, int height, int seed);

// An 8-bit grey picture (grey colour table) with its own pattern.
testsupport::BgrImage GreyPattern(int width, int height, int seed);

// The picture as a toolkit bitmap: 24 bits, or 8 bits with a grey table
// when every pixel is grey and eightBit is set.
std::unique_ptr<TBitmap> MakeBitmap(const testsupport::BgrImage& image, bool eightBit = false);

// A frame of the given size that starts white, with image drawn 1:1 at the
// top-left corner, clipped.
testsupport::BgrImage DrawnOver(const testsupport::BgrImage& frame,
                                const testsupport::BgrImage& image);
testsupport::BgrImage WhiteImage(int width, int height);

}  // namespace writertest
