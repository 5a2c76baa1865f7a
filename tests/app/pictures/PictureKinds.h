// Pictures of the kinds Qt does not write, built field by field: PNG files
// of every colour type, depth and interlace method, with and without a
// transparent colour; TGA files of every kind; an animated WebP; TIFF
// headers of deep samples.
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

struct TgaShape {
    int width = 0;
    int height = 0;
    int imageType = 2;  // 1 colour-mapped, 2 true colour, 3 grey; 9 to 11 the same in runs
    int pixelBits = 24;
    bool topToBottom = false;
    bool rightToLeft = false;
    int mapFirst = 0;                // the colour map, for colour-mapped pictures: its first index,
    std::vector<std::uint32_t> map;  // its colours (0x00RRGGBB),
    int mapEntryBits = 24;           // stored in 15, 16, 24 or 32 bits
    bool footer = false;             // the TGA 2.0 footer at the end
};

// A picture without a colour map, bottom row first, without the footer.
TgaShape TgaOf(int width, int height, int imageType = 2, int pixelBits = 24);

// The stored bytes of the pixel at (x, y), top row first, little-endian:
// an index (colour-mapped), a level (grey) or a colour of pixelBits, in
// blocks of three columns and two rows of one value each (runs for the
// packets, some across rows).
std::vector<std::uint8_t> TgaPixel(const TgaShape& shape, int x, int y);

// The file: the header field by field, an image ID, the colour map, the
// pixels in the row and column order the shape gives, as runs for image
// types 9 to 11 (packets running on from one row to the next), the footer.
std::string TgaBytes(const TgaShape& shape);

// An animated WebP on a canvas of width x height whose one frame is the
// image of still, a WebP of frameWidth x frameHeight as Qt writes one (a
// RIFF header and one image chunk), at the canvas's top-left corner.
std::string AnimatedWebp(int width, int height, const std::string& still, int frameWidth,
                         int frameHeight);

// A deflated RGBA TIFF of one strip of stripBytes zero bytes, its samples
// of the bits and sample format (1 unsigned, 3 floating point) given:
// enough for a check, which decodes no pixel.
std::string TiffRgbaOfOneStrip(int width, int height, int bitsPerSample, int sampleFormat,
                               std::size_t stripBytes);

}  // namespace picturetest
