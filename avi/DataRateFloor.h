// The lowest data rate a compressor can hold for a frame size, for the
// dialog to say where asking for less stops having an effect.
#pragma once

#include <cstdint>

#include "avi/FourCc.h"

namespace avi {

// The smallest data rate, in bytes per second, that the compressor with
// handler can keep for width x height frames at rate / scale frames per
// second: its smallest first frame (a key frame that also carries the
// stream's headers) times the frame rate. Asked for less, the compressor
// writes its smallest frames, and the file comes out above the rate.
//
// Measured by compressing one picture at the coarsest setting that the data
// rate can force: picture, when given, is a 24-bit bottom-up DIB of that
// size (rows padded to 4 bytes); without one, a generated picture with the
// fine detail and grain of a camera frame stands in, so the figure suits
// photographs and camera frames (flat drawings need less, noise more).
// 0 when the compressor takes no data rate or cannot take that size.
std::uint32_t DataRateFloor(FourCc handler, int width, int height, std::uint32_t rate,
                            std::uint32_t scale, const std::uint8_t* picture = nullptr);

}  // namespace avi
