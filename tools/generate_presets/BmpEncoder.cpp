#include "BmpEncoder.h"

#include <QImage>
#include <stdexcept>

namespace presets {
namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kGreyTableEntries = 256;
// 72 dots per inch, the resolution most paint programs stamp into their BMPs.
constexpr std::int32_t kPixelsPerMetre = 2835;

class LittleEndianWriter {
  public:
    explicit LittleEndianWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }

  private:
    std::vector<std::uint8_t>& out_;
};

std::uint32_t paddedRowBytes(std::uint32_t pixelBytes) {
    return (pixelBytes + 3u) & ~3u;
}

struct Layout {
    std::int32_t width;
    std::int32_t height;
    std::uint16_t bitCount;
    std::uint32_t tableEntries;
    std::uint32_t rowBytes;

    std::uint32_t pixelOffset() const {
        return kFileHeaderSize + kInfoHeaderSize + tableEntries * 4u;
    }
    std::uint32_t imageSize() const { return rowBytes * static_cast<std::uint32_t>(height); }
    std::uint32_t fileSize() const { return pixelOffset() + imageSize(); }
};

void writeHeaders(LittleEndianWriter& w, const Layout& layout) {
    // BITMAPFILEHEADER
    w.u8('B');
    w.u8('M');
    w.u32(layout.fileSize());     // bfSize
    w.u16(0);                     // bfReserved1
    w.u16(0);                     // bfReserved2
    w.u32(layout.pixelOffset());  // bfOffBits
    // BITMAPINFOHEADER
    w.u32(kInfoHeaderSize);      // biSize
    w.i32(layout.width);         // biWidth
    w.i32(layout.height);        // biHeight: positive, so the bottom row comes first
    w.u16(1);                    // biPlanes
    w.u16(layout.bitCount);      // biBitCount
    w.u32(0);                    // biCompression: BI_RGB
    w.u32(layout.imageSize());   // biSizeImage
    w.i32(kPixelsPerMetre);      // biXPelsPerMeter
    w.i32(kPixelsPerMetre);      // biYPelsPerMeter
    w.u32(layout.tableEntries);  // biClrUsed
    w.u32(0);                    // biClrImportant: all colours matter
}

std::vector<std::uint8_t> startFile(const Layout& layout) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(layout.fileSize());
    LittleEndianWriter w(bytes);
    writeHeaders(w, layout);
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> encodeBmp24(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const Layout layout{rgb.width(), rgb.height(), 24, 0,
                        paddedRowBytes(static_cast<std::uint32_t>(rgb.width()) * 3u)};
    std::vector<std::uint8_t> bytes = startFile(layout);
    LittleEndianWriter w(bytes);
    for (int y = rgb.height() - 1; y >= 0; --y) {
        const std::uint8_t* row = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            w.u8(row[3 * x + 2]);  // blue
            w.u8(row[3 * x + 1]);  // green
            w.u8(row[3 * x + 0]);  // red
        }
        for (std::uint32_t pad = static_cast<std::uint32_t>(rgb.width()) * 3u;
             pad < layout.rowBytes; ++pad) {
            w.u8(0);
        }
    }
    return bytes;
}

std::vector<std::uint8_t> encodeBmpGrey8(const QImage& image) {
    if (image.format() != QImage::Format_Grayscale8) {
        throw std::invalid_argument("encodeBmpGrey8 needs a Grayscale8 image");
    }
    const Layout layout{image.width(), image.height(), 8, kGreyTableEntries,
                        paddedRowBytes(static_cast<std::uint32_t>(image.width()))};
    std::vector<std::uint8_t> bytes = startFile(layout);
    LittleEndianWriter w(bytes);
    for (std::uint32_t i = 0; i < kGreyTableEntries; ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        w.u8(level);  // blue
        w.u8(level);  // green
        w.u8(level);  // red
        w.u8(0);      // reserved
    }
    for (int y = image.height() - 1; y >= 0; --y) {
        const std::uint8_t* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            w.u8(row[x]);
        }
        for (std::uint32_t pad = static_cast<std::uint32_t>(image.width()); pad < layout.rowBytes;
             ++pad) {
            w.u8(0);
        }
    }
    return bytes;
}

}  // namespace presets
