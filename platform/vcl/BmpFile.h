// Reading the standard BMP file format into what a DIB section is made from,
// and writing uncompressed pictures as BMP files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/gdi/Gdi.h"

// Where a BMP file keeps a DIB: the BITMAPINFO (a 40-byte header followed
// by the colour table or the three colour masks), held without allocating
// since files are parsed one after another while a write runs, and where
// the pixel rows lie in the file, in the header's row order.
struct BmpLayout {
    static constexpr std::size_t kLargestInfo = 40 + 256 * 4;
    std::array<std::uint8_t, kLargestInfo> infoBytes{};
    std::size_t infoSize = 0;
    std::uint64_t pixelOffset = 0;
    std::size_t pixelBytes = 0;

    std::span<const std::uint8_t> Info() const { return std::span(infoBytes).first(infoSize); }
};

// The start of a BMP file that holds every header version with a full
// colour table.
inline constexpr std::size_t kBmpHeadBytes = 2048;

// Parses a BITMAPFILEHEADER-led file of fileSize bytes, uncompressed (BI_RGB)
// or with colour masks (BI_BITFIELDS), from head, its first kBmpHeadBytes
// bytes (all of it when shorter). Longer header versions are reduced to the
// 40-byte header. Raises Exception("Bitmap image is not valid") for anything
// else, including a file shorter than its header promises.
BmpLayout ParseBmpLayout(std::span<const std::byte> head, std::uint64_t fileSize);

// A whole BMP file in memory: its layout and its pixel rows.
struct DibImage : BmpLayout {
    std::span<const std::byte> pixels;  // inside the parsed file's memory
};

// As ParseBmpLayout, for a file held in memory as a whole.
DibImage ParseBmp(std::span<const std::byte> file);

// An uncompressed picture to write as a BMP file: rows of blue, green, red
// (24 bits) or of indices into colours (8 bits), read top row first, stride
// bytes apart.
struct BmpSource {
    int width = 0;
    int height = 0;
    int bitCount = 24;                 // 8 or 24
    std::span<const RGBQUAD> colours;  // 8 bits: the colour table, at most 256 entries
    const std::uint8_t* topRow = nullptr;
    std::size_t stride = 0;
    bool topRowFirst = false;         // a negative height: the file stores the top row first
    std::int32_t pixelsPerMetre = 0;  // both resolution fields; 2835 is 72 dots per inch
};

// The whole file: BITMAPFILEHEADER, a 40-byte BITMAPINFOHEADER (BI_RGB,
// biClrUsed the number of colours), the colour table, then the rows padded
// to 4 bytes. Raises Exception for what a BMP file cannot hold.
std::vector<std::byte> EncodeBmp(const BmpSource& picture);
