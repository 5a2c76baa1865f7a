// Pictures of the kinds Qt does not write, built field by field: PNG files
// of every colour type, depth and interlace method, with and without a
// transparent colour; TIFF headers of deep samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace picturetest {

struct PngShape {
    int width = 0;
    int height = 0;
    int depth = 8;       // bits a sample: 1, 2, 4, 8 or 16
    int colourType = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGB and alpha
    bool interlaced = false;
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB, for colour type 3
    std::string transparency;            // a tRNS chunk's data, when not empty
};

// The sample at (x, y) of channel c for a depth: every value of the depth's
// range turns up in a picture of a few dozen pixels.
unsigned PngSample(int x, int y, int channel, int depth);

// The file, its pixels PngSample's, each row filtered with filter 0.
std::string PngBytes(const PngShape& shape);

// A deflated RGBA TIFF of one strip of stripBytes zero bytes, its samples
// of the bits and sample format (1 unsigned, 3 floating point) given:
// enough for a check, which decodes no pixel.
std::string TiffRgbaOfOneStrip(int width, int height, int bitsPerSample, int sampleFormat,
                               std::size_t stripBytes);

}  // namespace picturetest
