// Small BMP files built in memory, loaded into toolkit bitmaps, for tests
// that need pictures whose every pixel is known.
#pragma once

#include <QColor>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/Graphics.h"

namespace test_bitmaps {

class BmpBuilder {
  public:
    void U16(std::uint32_t value) { Bytes(value, 2); }
    void U32(std::uint32_t value) { Bytes(value, 4); }
    void U8(std::uint32_t value) { Bytes(value, 1); }
    std::vector<std::byte> file;

  private:
    void Bytes(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            file.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
        }
    }
};

// An uncompressed bottom-up BMP; pixel(x, y) with y = 0 the top row gives the
// bytes of one pixel, lowest first.
inline std::vector<std::byte> Bmp(int width, int height, int bits,
                                  const std::function<std::uint32_t(int, int)>& pixel) {
    const int bytesPerPixel = bits / 8;
    const int stride = (width * bytesPerPixel + 3) / 4 * 4;
    const int tableEntries = bits == 8 ? 256 : 0;
    const auto offset = static_cast<std::uint32_t>(14 + 40 + 4 * tableEntries);
    const auto imageSize = static_cast<std::uint32_t>(stride * height);
    BmpBuilder out;
    out.U16(0x4D42);  // "BM"
    out.U32(offset + imageSize);
    out.U32(0);
    out.U32(offset);
    out.U32(40);
    out.U32(static_cast<std::uint32_t>(width));
    out.U32(static_cast<std::uint32_t>(height));
    out.U16(1);
    out.U16(static_cast<std::uint32_t>(bits));
    out.U32(0);  // BI_RGB
    out.U32(imageSize);
    out.U32(0);
    out.U32(0);
    out.U32(static_cast<std::uint32_t>(tableEntries));
    out.U32(0);
    for (int i = 0; i < tableEntries; ++i) {  // grey ramp
        out.U32(static_cast<std::uint32_t>(i * 0x010101));
    }
    for (int row = height - 1; row >= 0; --row) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t value = pixel(x, row);
            for (int b = 0; b < bytesPerPixel; ++b) {
                out.U8((value >> (8 * b)) & 0xFF);
            }
        }
        for (int pad = width * bytesPerPixel; pad < stride; ++pad) {
            out.U8(0);
        }
    }
    return out.file;
}

// A 24-bit bitmap painted by colour(x, y).
inline std::unique_ptr<TBitmap> Colour(int width, int height,
                                       const std::function<QColor(int, int)>& colour) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromMemory(Bmp(width, height, 24, [&](int x, int y) {
        return static_cast<std::uint32_t>(colour(x, y).rgb() & 0xFFFFFF);  // blue byte first
    }));
    return bitmap;
}

// An 8-bit bitmap with the grey table, painted by grey(x, y).
inline std::unique_ptr<TBitmap> Grey(int width, int height,
                                     const std::function<int(int, int)>& grey) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromMemory(Bmp(
        width, height, 8, [&](int x, int y) { return static_cast<std::uint32_t>(grey(x, y)); }));
    return bitmap;
}

}  // namespace test_bitmaps
