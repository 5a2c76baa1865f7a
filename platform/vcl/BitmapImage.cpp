#include "BitmapImage.h"

#include <memory>

#include "Exceptions.h"
#include "Graphics.h"

namespace {

struct DeviceContextDeleter {
    void operator()(HDC dc) const noexcept { DeleteDC(dc); }
};
using DeviceContext = std::unique_ptr<HDC__, DeviceContextDeleter>;

}  // namespace

QImage ImageOfBitmap(TBitmap& bitmap) {
    if (bitmap.Empty()) {
        return {};
    }
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    // Reading the handle frees it from the canvas, which GetDIBits needs.
    HBITMAP handle = bitmap.Handle();

    // 32-bit DIB rows are exactly QImage's RGB32 rows: blue, green, red and a
    // spare byte per pixel, no padding; a negative height puts the top row first.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) {
        throw Exception("Out of memory for a " + std::to_string(width) + " x " +
                        std::to_string(height) + " image");
    }
    const DeviceContext dc(CreateCompatibleDC(nullptr));
    if (!dc) {
        throw Exception("No device context for drawing a bitmap");
    }
    const int lines = GetDIBits(dc.get(), handle, 0, static_cast<UINT>(height), image.bits(), &info,
                                DIB_RGB_COLORS);
    if (lines != height) {
        throw Exception("Cannot read the pixels of a bitmap");
    }
    // The spare byte comes back as 0; RGB32 wants it opaque.
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] |= 0xFF000000u;
        }
    }
    return image;
}
