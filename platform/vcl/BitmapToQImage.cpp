#include "BitmapToQImage.h"

#include <cstdint>
#include <vector>

#include "Exceptions.h"
#include "Graphics.h"

namespace {

QImage BlankImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) {
        throw Exception("Out of memory for a " + std::to_string(width) + " x " +
                        std::to_string(height) + " image");
    }
    return image;
}

// The two layouts pictures come in, read row by row from the bitmap's own
// pixels: the GDI path converts pixel by pixel, which the window's first
// paint of seven pictures would wait for.
QImage ImageOfOwnRows(TBitmap& bitmap) {
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    QImage image = BlankImage(width, height);
    const std::vector<RGBQUAD> colours = bitmap.ColorTable();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = bitmap.ScanLine(y);
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (bitmap.PixelFormat() == TPixelFormat::pf24bit) {
            for (int x = 0; x < width; ++x, from += 3) {
                to[x] = qRgb(from[2], from[1], from[0]);
            }
        } else {
            for (int x = 0; x < width; ++x) {
                const RGBQUAD& colour = colours[from[x]];
                to[x] = qRgb(colour.rgbRed, colour.rgbGreen, colour.rgbBlue);
            }
        }
    }
    return image;
}

}  // namespace

QImage ImageOfBitmap(TBitmap& bitmap) {
    if (bitmap.Empty()) {
        return {};
    }
    const TPixelFormat format = bitmap.PixelFormat();
    if (format == TPixelFormat::pf24bit ||
        (format == TPixelFormat::pf8bit && bitmap.ColorTable().size() == 256)) {
        return ImageOfOwnRows(bitmap);
    }
    const std::vector<std::uint32_t> pixels = ReadTopDownPixels(bitmap);
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    QImage image = BlankImage(width, height);
    // The pixels come as 0x00RRGGBB; RGB32 wants the top byte opaque.
    auto source = pixels.begin();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = *source++ | 0xFF000000u;
        }
    }
    return image;
}
