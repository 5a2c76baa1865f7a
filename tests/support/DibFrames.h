// Moving test pictures as 24-bit bottom-up DIB frames (rows padded to 4
// bytes), the form every compressor is fed, for the tests of the core and of
// the layers above it.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

using DibFrame = std::vector<std::uint8_t>;

// Bytes of one row of a 24-bit DIB: three per pixel, padded to 4.
std::uint32_t DibRowBytes(int width);

// count frames of a moving picture: a smooth gradient, a drifting bright
// square and fine stripes, so codecs have both flat areas and edges. The
// row padding bytes are filled with a marker that no frame may depend on.
std::vector<DibFrame> MovingDibFrames(int width, int height, int count);

}  // namespace testsupport
