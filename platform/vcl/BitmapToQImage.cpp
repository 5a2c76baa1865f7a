#include "BitmapToQImage.h"

#include <cstdint>
#include <vector>

#include "Exceptions.h"
#include "Graphics.h"

QImage ImageOfBitmap(TBitmap& bitmap) {
    const std::vector<std::uint32_t> pixels = ReadTopDownPixels(bitmap);
    if (pixels.empty()) {
        return {};
    }
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) {
        throw Exception("Out of memory for a " + std::to_string(width) + " x " +
                        std::to_string(height) + " image");
    }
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
