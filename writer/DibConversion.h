// Turns a GDI bitmap into a device-independent bitmap at a requested pixel
// format: a BITMAPINFOHEADER, room for its colour table, and the pixel rows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gdi/Gdi.h"

// Fills header for bitmap at pixelFormat (an ordinal of TPixelFormat; 1, 2, 3
// and 6 are served). Never raises: a failure leaves header as far as it was
// filled.
void FillBitmapHeader(HBITMAP bitmap, BITMAPINFOHEADER& header, std::uint8_t pixelFormat);

// Why the last FillBitmapHeader on this thread stopped early; empty when it
// did not.
std::string& LastHeaderFailure();

// The share of FillBitmapHeader that can fail, for a header whose size,
// width and height are set: sets the bit count for pixelFormat, planes 1,
// compression BI_RGB and then the image size. Raises Exception("Invalid
// pixel foramt"), ERangeError for a negative width and EIntOverflow for a
// size beyond 32 bits; each leaves what was set before it.
void CompleteBitmapHeader(BITMAPINFOHEADER& header, std::uint8_t pixelFormat);

// Bytes of one row of pixels bits each, padded to a multiple of alignment
// bits. Raises EIntOverflow.
std::uint32_t AlignedRowBytes(std::uint32_t pixels, std::uint32_t bits, std::uint32_t alignment);

// The sizes of the header buffer (header plus colour table) and of the pixel
// buffer that ReadDibBits needs. Raises ERangeError for an image of 2 GiB or
// more (headerSize is stored by then).
void GetDibBufferSizes(HBITMAP bitmap, std::int32_t& headerSize, std::int32_t& imageSize,
                       std::uint8_t pixelFormat);

// Fills header (at least headerSize bytes) and bits (at least imageSize bytes)
// with the bitmap's picture. bits may be the bitmap's own pixels when it is
// a bottom-up DIB section at pixelFormat (its ScanLine(Height() - 1)): they
// then stay as they are, only their padding is cleared. The bitmap must not
// be selected into any device context. palette, when not nullptr, is
// selected and realised for the read. Returns whether any line was read.
bool ReadDibBits(HBITMAP bitmap, HPALETTE palette, void* header, void* bits,
                 std::uint8_t pixelFormat);
