/*
 * Builds uncompressed BMP files in memory. A Layout derives every size and offset from width,
 * height, bit depth and colour-table length. StartFile reserves the whole file and writes the
 * 14-byte file header and 40-byte info header through LittleEndianWriter. Each public encoder then
 * appends to the same vector: its colour table if it has one, then the pixel rows from the bottom
 * row up, each padded with zeros to a multiple of four bytes.
 */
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

// Appends to a vector it holds by reference, so the vector must outlive the writer. Wider values
// are built from narrower ones, low byte first: U32(0x12345678) appends 78 56 34 12.
class LittleEndianWriter {
  public:
    explicit LittleEndianWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void U8(std::uint8_t v) { out_.push_back(v); }
    void U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    // Conversion to unsigned is modular, so a negative value is written in two's complement form:
    // -1 becomes FF FF FF FF.
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }

  private:
    std::vector<std::uint8_t>& out_;
};

// Rounds up to a multiple of four by adding 3 and clearing the two low bits. For example, 5 pixels
// at 3 bytes each is 15 bytes, and (15 + 3) & ~3 gives 16.
std::uint32_t PaddedRowBytes(std::uint32_t pixelBytes) {
    return (pixelBytes + 3u) & ~3u;
}

// rowBytes already includes row padding, so ImageSize and FileSize count the padding bytes too.
struct Layout {
    std::int32_t width;
    std::int32_t height;
    std::uint16_t bitCount;
    std::uint32_t tableEntries;
    std::uint32_t rowBytes;

    std::uint32_t PixelOffset() const {
        // Each colour-table entry takes 4 bytes. The grey file's pixels start at 14 + 40 + 1024 =
        // 1078, and the 24-bit file's pixels start at 54.
        return kFileHeaderSize + kInfoHeaderSize + tableEntries * 4u;
    }
    std::uint32_t ImageSize() const { return rowBytes * static_cast<std::uint32_t>(height); }
    std::uint32_t FileSize() const { return PixelOffset() + ImageSize(); }
};

void WriteHeaders(LittleEndianWriter& w, const Layout& layout) {
    // BITMAPFILEHEADER
    w.U8('B');
    w.U8('M');
    w.U32(layout.FileSize());     // bfSize
    w.U16(0);                     // bfReserved1
    w.U16(0);                     // bfReserved2
    w.U32(layout.PixelOffset());  // bfOffBits
    // BITMAPINFOHEADER
    w.U32(kInfoHeaderSize);      // biSize
    w.I32(layout.width);         // biWidth
    w.I32(layout.height);        // biHeight: positive, so the bottom row comes first
    w.U16(1);                    // biPlanes
    w.U16(layout.bitCount);      // biBitCount
    w.U32(0);                    // biCompression: BI_RGB
    w.U32(layout.ImageSize());   // biSizeImage
    w.I32(kPixelsPerMetre);      // biXPelsPerMeter
    w.I32(kPixelsPerMetre);      // biYPelsPerMeter
    w.U32(layout.tableEntries);  // biClrUsed
    w.U32(0);                    // biClrImportant: all colours matter
}

// Reserving the exact FileSize lets the callers append their table and rows without the vector
// reallocating. The returned vector holds only the headers, and the callers keep appending to it
// through a new writer.
std::vector<std::uint8_t> StartFile(const Layout& layout) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(layout.FileSize());
    LittleEndianWriter w(bytes);
    WriteHeaders(w, layout);
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp24(const QImage& image) {
    // Converting to RGB888 gives every row 3 bytes per pixel in R, G, B order whatever the input
    // format was. The loop below reorders each pixel to the B, G, R order that BMP stores.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const Layout layout{rgb.width(), rgb.height(), 24, 0,
                        PaddedRowBytes(static_cast<std::uint32_t>(rgb.width()) * 3u)};
    std::vector<std::uint8_t> bytes = StartFile(layout);
    LittleEndianWriter w(bytes);
    // The height is written as positive, so the last scanline must be emitted first.
    for (int y = rgb.height() - 1; y >= 0; --y) {
        const std::uint8_t* row = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            w.U8(row[3 * x + 2]);  // blue
            w.U8(row[3 * x + 1]);  // green
            w.U8(row[3 * x + 0]);  // red
        }
        // Fills the gap between the row's payload and rowBytes. With a width of 5, the payload is
        // 15 bytes and one zero byte follows it.
        for (std::uint32_t pad = static_cast<std::uint32_t>(rgb.width()) * 3u;
             pad < layout.rowBytes; ++pad) {
            w.U8(0);
        }
    }
    return bytes;
}

std::vector<std::uint8_t> EncodeBmpGrey8(const QImage& image) {
    // Any other format is rejected rather than converted, because the pixel bytes are copied
    // directly as table indices.
    if (image.format() != QImage::Format_Grayscale8) {
        throw std::invalid_argument("EncodeBmpGrey8 needs a Grayscale8 image");
    }
    const Layout layout{image.width(), image.height(), 8, kGreyTableEntries,
                        PaddedRowBytes(static_cast<std::uint32_t>(image.width()))};
    std::vector<std::uint8_t> bytes = StartFile(layout);
    LittleEndianWriter w(bytes);
    // Entry i holds grey level i in all three channels, so each source byte doubles as its own
    // palette index.
    for (std::uint32_t i = 0; i < kGreyTableEntries; ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        w.U8(level);  // blue
        w.U8(level);  // green
        w.U8(level);  // red
        w.U8(0);      // reserved
    }
    for (int y = image.height() - 1; y >= 0; --y) {
        const std::uint8_t* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            w.U8(row[x]);
        }
        for (std::uint32_t pad = static_cast<std::uint32_t>(image.width()); pad < layout.rowBytes;
             ++pad) {
            w.U8(0);
        }
    }
    return bytes;
}

}  // namespace presets
