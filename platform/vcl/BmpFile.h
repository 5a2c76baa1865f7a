// Reading the standard BMP file format into what a DIB section is made from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A DIB as a BMP file holds it: the BITMAPINFO (a 40-byte header followed by
// the colour table or the three colour masks) and the pixel rows in the
// header's row order.
struct DibImage {
    std::vector<std::uint8_t> info;
    std::span<const std::byte> pixels;  // inside the parsed file's memory
};

// Parses a BITMAPFILEHEADER-led file, uncompressed (BI_RGB) or with colour
// masks (BI_BITFIELDS). Longer header versions are reduced to the 40-byte
// header. Raises Exception("Bitmap image is not valid") for anything else,
// including a file shorter than its header promises.
DibImage ParseBmp(std::span<const std::byte> file);
