// Reading the standard BMP file format into what a DIB section is made from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// A DIB as a BMP file holds it: the BITMAPINFO (a 40-byte header followed by
// the colour table or the three colour masks) and the pixel rows in the
// header's row order. Held without allocating: files are parsed one after
// another while a write runs.
struct DibImage {
    static constexpr std::size_t kLargestInfo = 40 + 256 * 4;
    std::array<std::uint8_t, kLargestInfo> infoBytes{};
    std::size_t infoSize = 0;
    std::span<const std::byte> pixels;  // inside the parsed file's memory

    std::span<const std::uint8_t> Info() const { return std::span(infoBytes).first(infoSize); }
};

// Parses a BITMAPFILEHEADER-led file, uncompressed (BI_RGB) or with colour
// masks (BI_BITFIELDS). Longer header versions are reduced to the 40-byte
// header. Raises Exception("Bitmap image is not valid") for anything else,
// including a file shorter than its header promises.
DibImage ParseBmp(std::span<const std::byte> file);
