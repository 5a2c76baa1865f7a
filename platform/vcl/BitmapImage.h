// The GDI bitmap behind a TBitmap and the description needed to make another
// one like it: the pixel format and, for DIB sections, the BITMAPINFO (header
// plus colour table or masks) it was made from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/gdi/GdiOwners.h"
#include "platform/vcl/Graphics.h"

struct BitmapImage {
    TPixelFormat format = TPixelFormat::pfDevice;
    int width = 0;
    int height = 0;
    // Header and colour table or masks; its width and height are replaced
    // when an image is made from it, its row order (the height's sign) kept.
    // Empty for pfDevice.
    std::vector<std::uint8_t> info;
    UniqueGdiObject handle;        // null while width or height is 0
    std::uint8_t* bits = nullptr;  // a DIB section's pixels, owned by handle

    bool HasPixels() const { return handle != nullptr; }
};

// The BITMAPINFO a new bitmap of format gets: bottom-up, black and white for
// pf1bit, the 16 standard colours for pf4bit, 256 greys for pf8bit.
// Raises for pfCustom, which has no layout of its own.
std::vector<std::uint8_t> InfoForFormat(TPixelFormat format);

// The format that a DIB with this BITMAPINFO has; pfCustom for masks that
// match neither 16-bit format nor the plain 32-bit one.
TPixelFormat FormatOfInfo(std::span<const std::uint8_t> info);

// A bitmap of width x height in the layout that format and info describe,
// its pixels zero. Raises Exception when the system refuses it.
BitmapImage MakeImage(TPixelFormat format, std::vector<std::uint8_t> info, int width, int height);

// Whether image is a DIB section laid out exactly as MakeImage(format, info,
// width, height) would make it, colour table included: then a picture of that
// layout can be copied into its pixels instead of into a new bitmap.
bool HasLayout(const BitmapImage& image, TPixelFormat format, std::span<const std::uint8_t> info,
               int width, int height);

// The bytes of a DIB section's pixels: its padded rows.
std::size_t PixelBytes(const BitmapImage& image);

// Where row y, counted from the top, of a DIB section's pixels starts, in
// either row order; nullptr for a bitmap without such pixels. y must lie
// inside the picture.
std::uint8_t* RowAddress(const BitmapImage& image, int y);

std::vector<RGBQUAD> ColoursOf(const BitmapImage& image);

void FillWhite(const BitmapImage& image);

// Copies from 1:1 into to with its top-left corner at (x, y), clipped, in
// to's pixel format. Neither may be selected into a device context.
void CopyPixels(const BitmapImage& from, const BitmapImage& to, int x = 0, int y = 0);
