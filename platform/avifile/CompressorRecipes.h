// How each compressor of the catalogue is made from libavcodec: the encoder,
// the pixel format it is fed and the frame-size granularity it demands.
// Internal to the AVI library; the public view is Compressors.h.
#pragma once

#include "Compressors.h"

namespace avifile {

struct CompressorRecipe {
    CompressorInfo info;
    const char* encoderName;  // libavcodec encoder; nullptr: frames are stored as they come
    const char* pixelFormat;  // libavutil pixel-format name the encoder is fed
    int sizeMultiple;         // coded width and height must be multiples of this
};

// The recipe for handler, nullptr when the handler is unknown or its encoder
// is missing from the installed libavcodec.
const CompressorRecipe* FindRecipe(FOURCC handler);

// "Full Frames (Uncompressed)": the compressor used for handler 0 and for
// handlers this build does not have.
const CompressorRecipe& FullFramesRecipe();

}  // namespace avifile
