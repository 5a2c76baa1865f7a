/*
 * Turns a TBitmap into a Format_RGB32 QImage for drawing on screen. 24-bit bitmaps and 8-bit ones
 * with 256 colours are read straight from their scan lines; other formats go through
 * ReadTopDownPixels, whose 0x00RRGGBB pixels get an opaque top byte. ReducedImageOfBitmap reads
 * the same kinds of rows but samples only four points per output pixel, and falls back to the
 * whole image for anything else.
 */
#include "BitmapToQImage.h"

#include <cstdint>
#include <vector>

#include "Exceptions.h"
#include "Graphics.h"

namespace {

QImage BlankImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // QImage reports a failed allocation as a null image rather than raising, so this turns it
    // into an Exception.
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
                // 24-bit rows store blue, green, red, so bytes 2, 1 and 0 give red, green and
                // blue.
                to[x] = qRgb(from[2], from[1], from[0]);
            }
        } else {
            for (int x = 0; x < width; ++x) {
                // HasReadableRows lets 8-bit rows through only with 256 entries, so any byte value
                // indexes an entry.
                const RGBQUAD& colour = colours[from[x]];
                to[x] = qRgb(colour.rgbRed, colour.rgbGreen, colour.rgbBlue);
            }
        }
    }
    return image;
}

bool HasReadableRows(TBitmap& bitmap) {
    const TPixelFormat format = bitmap.PixelFormat();
    // A full table of 256 entries is required so that every possible byte of an 8-bit row has an
    // entry.
    return format == TPixelFormat::pf24bit ||
           (format == TPixelFormat::pf8bit && bitmap.ColorTable().size() == 256);
}

// The colour at (x, y), read from the bitmap's own row.
struct RowReader {
    TBitmap& bitmap;
    std::vector<RGBQUAD> colours;

    void Add(int x, int y, int sum[3]) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        // An empty table marks a 24-bit bitmap, where pixel x starts at byte 3 * x in blue, green,
        // red order.
        if (colours.empty()) {
            sum[0] += row[3 * x + 2];
            sum[1] += row[3 * x + 1];
            sum[2] += row[3 * x];
        } else {
            const RGBQUAD& colour = colours[row[x]];
            sum[0] += colour.rgbRed;
            sum[1] += colour.rgbGreen;
            sum[2] += colour.rgbBlue;
        }
    }
};

}  // namespace

QImage ImageOfBitmap(TBitmap& bitmap) {
    if (bitmap.Empty()) {
        return {};
    }
    if (HasReadableRows(bitmap)) {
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

QImage ReducedImageOfBitmap(TBitmap& bitmap, QSize size) {
    // Bitmaps without readable rows fall back to the full-size picture, not a reduced one.
    if (bitmap.Empty() || size.isEmpty() || !HasReadableRows(bitmap)) {
        return ImageOfBitmap(bitmap);
    }
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    QImage image = BlankImage(size.width(), size.height());
    RowReader reader{bitmap, bitmap.PixelFormat() == TPixelFormat::pf8bit ? bitmap.ColorTable()
                                                                          : std::vector<RGBQUAD>{}};
    // Samples at a quarter and three quarters of the block, each way.
    const auto at = [](int target, int targets, int sources, int quarter) {
        return static_cast<int>((std::int64_t{4} * target + quarter) * sources / (4 * targets));
    };
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int top = at(y, size.height(), height, 1);
        const int bottom = at(y, size.height(), height, 3);
        for (int x = 0; x < size.width(); ++x) {
            const int left = at(x, size.width(), width, 1);
            const int right = at(x, size.width(), width, 3);
            int sum[3] = {};
            reader.Add(left, top, sum);
            reader.Add(right, top, sum);
            reader.Add(left, bottom, sum);
            reader.Add(right, bottom, sum);
            // Adding 2 before dividing rounds the mean of four samples to nearest: a sum of 10
            // gives 3.
            row[x] = qRgb((sum[0] + 2) / 4, (sum[1] + 2) / 4, (sum[2] + 2) / 4);
        }
    }
    return image;
}
