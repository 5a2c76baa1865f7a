// Pictures for the tests of the picture readers, made by the tests
// themselves: BMP files built field by field (every depth, colour masks,
// runs, the OS/2 core header), a GIF written with literal LZW codes, and
// the formats Qt writes (PNG, JPEG, WebP, TIFF, PPM).
#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace picturetest {

struct BmpShape {
    std::uint32_t headerBytes = 40;  // 12 for the OS/2 core header
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: top row first
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;       // BI_RGB, BI_RLE8 (1), BI_RLE4 (2), BI_BITFIELDS (3)
    std::vector<std::uint32_t> colours;  // 0x00RRGGBB
    std::array<std::uint32_t, 3> masks{};
    std::string data;                          // the pixel data as stored: rows, or runs
    std::optional<std::uint32_t> colourCount;  // biClrUsed; the table's length by default
    std::optional<std::uint32_t> dataBytes;    // biSizeImage; data's length by default
};

// The fields most pictures set; the others keep their defaults.
BmpShape Shape(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
               std::uint32_t compression = 0, std::vector<std::uint32_t> colours = {},
               std::string data = {});

// The file, header fields little-endian, with the pixel data right after
// the colour table or masks.
std::string BmpBytes(const BmpShape& spec);

// Index pictures: the index at (x, y), top row first, below count.
std::vector<std::uint8_t> IndexPattern(int width, int height, int count);
// count colours, 0x00RRGGBB.
std::vector<std::uint32_t> Palette(int count);

// Rows as BMP stores them (bottom row first, padded to 4 bytes) of indices
// at 4 or 8 bits.
std::string IndexRows(const std::vector<std::uint8_t>& indices, int width, int height, int bits);
// The same indices as BMP runs at 4 or 8 bits: each row starts with a
// literal stretch (so that its padding is exercised), then runs, then the
// end of the row; the end-of-picture mark last.
std::string IndexRuns(const std::vector<std::uint8_t>& indices, int width, int height, int bits);

// Colours that tell rows, columns and channels apart.
QImage ColourSample(int width, int height);

// The sample in a format Qt writes ("png", "jpeg", "webp", "tiff", "ppm").
std::string Encoded(const QImage& image, const char* format);

// A GIF of indices with a 256-colour global table (Palette(256)).
std::string GifBytes(const std::vector<std::uint8_t>& indices, int width, int height);

// A valid picture of each kind the readers walk, for tables.
struct Sample {
    std::string name;       // "bmp24", "rle4", "png", ...
    std::string extension;  // ".bmp", ...
    std::string bytes;
};
std::vector<Sample> Samples(int width, int height);

}  // namespace picturetest
