// The compressors this build offers, for the dialog and for tests.
#pragma once

#include <string>
#include <vector>

#include "avi/FourCc.h"

namespace avi {

struct CompressorInfo {
    FourCc handler;           // as stored in the stream header and the format
    std::string displayName;  // as listed in the dialog
    bool usesQuality;         // the quality slider means something to it
    bool usesKeyFrames;       // it has inter frames, so a key-frame interval applies
    bool usesDataRate;        // it can aim at a data rate
    bool lossless;            // decoded frames equal the 24-bit input exactly
};

// "Full Frames (Uncompressed)" first, then every compressor that the
// installed libavcodec can encode with, in a fixed order.
const std::vector<CompressorInfo>& AvailableCompressors();

// The entry for handler, nullptr when this build has no such compressor.
const CompressorInfo* FindCompressor(FourCc handler);

// Why the compressor cannot encode frames of width x height as they are
// ("needs a width and height divisible by 4"); empty when it can.
std::string FrameSizeRefusal(const CompressorInfo& compressor, int width, int height);

}  // namespace avi
