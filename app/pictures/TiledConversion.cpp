#include "TiledConversion.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Qt converts on the calling thread an image of less than 128 KB.
constexpr qsizetype kTileBytes = 64 * 1024;
// A multiple of 8, so that a tile of a 1-bit picture starts on a byte.
constexpr int kTileWidth = 1024;

QImage Allocated(int width, int height, QImage::Format format) {
    QImage image(width, height, format);
    if (image.isNull()) {
        throw std::bad_alloc();
    }
    return image;
}

// Bytes of x pixels of a row, x a multiple of 8 for 1-bit formats.
qsizetype BytesOf(int pixels, int depth) {
    return qsizetype{pixels} * depth / 8;
}

}  // namespace

QImage ConvertInTiles(const QImage& image, QImage::Format format) {
    if (image.format() == format) {
        return image;
    }
    QImage converted = Allocated(image.width(), image.height(), format);
    const int width = std::min(image.width(), kTileWidth);
    const int deepest = std::max(image.depth(), converted.depth());
    const int rows = static_cast<int>(
        std::max<qsizetype>(1, kTileBytes / std::max<qsizetype>(1, BytesOf(width, deepest))));
    QImage tile = Allocated(width, rows, image.format());
    tile.setColorTable(image.colorTable());
    for (int top = 0; top < image.height(); top += rows) {
        const int height = std::min(rows, image.height() - top);
        for (int left = 0; left < image.width(); left += width) {
            const int columns = std::min(width, image.width() - left);
            // The tile's right part, past the picture, keeps what it held:
            // it is converted, never copied out.
            const qsizetype bytes = (qsizetype{columns} * image.depth() + 7) / 8;
            for (int y = 0; y < height; ++y) {
                std::memcpy(tile.scanLine(y),
                            image.constScanLine(top + y) + BytesOf(left, image.depth()),
                            static_cast<std::size_t>(bytes));
            }
            const QImage part =
                (height == rows ? tile : tile.copy(0, 0, width, height)).convertToFormat(format);
            if (part.isNull()) {
                throw std::bad_alloc();
            }
            if (converted.colorCount() == 0 && part.colorCount() > 0) {
                converted.setColorTable(part.colorTable());
            }
            const qsizetype out = (qsizetype{columns} * converted.depth() + 7) / 8;
            for (int y = 0; y < height; ++y) {
                std::memcpy(converted.scanLine(top + y) + BytesOf(left, converted.depth()),
                            part.constScanLine(y), static_cast<std::size_t>(out));
            }
        }
    }
    return converted;
}
