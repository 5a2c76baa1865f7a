#include "BmpFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Exceptions.h"
#include "platform/gdi/Gdi.h"

namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = sizeof(BITMAPINFOHEADER);
constexpr std::size_t kMaskBytes = 12;

[[noreturn]] void Invalid() {
    throw Exception("Bitmap image is not valid");
}

// Little-endian fields of the file, each read with its offset checked.
class FieldReader {
  public:
    explicit FieldReader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    std::uint32_t U32(std::size_t offset) const {
        Need(offset, 4);
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value |= std::to_integer<std::uint32_t>(bytes_[offset + i]) << (8 * i);
        }
        return value;
    }
    std::uint16_t U16(std::size_t offset) const {
        Need(offset, 2);
        return static_cast<std::uint16_t>(std::to_integer<unsigned>(bytes_[offset]) |
                                          (std::to_integer<unsigned>(bytes_[offset + 1]) << 8));
    }
    std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
    std::span<const std::byte> Bytes(std::size_t offset, std::size_t count) const {
        Need(offset, count);
        return bytes_.subspan(offset, count);
    }

  private:
    void Need(std::size_t offset, std::size_t count) const {
        if (offset > bytes_.size() || count > bytes_.size() - offset) {
            Invalid();
        }
    }
    std::span<const std::byte> bytes_;
};

BITMAPINFOHEADER ReadInfoHeader(const FieldReader& file) {
    const std::size_t at = kFileHeaderBytes;
    BITMAPINFOHEADER header{};
    header.biSize = file.U32(at);
    header.biWidth = file.I32(at + 4);
    header.biHeight = file.I32(at + 8);
    header.biPlanes = file.U16(at + 12);
    header.biBitCount = file.U16(at + 14);
    header.biCompression = file.U32(at + 16);
    header.biSizeImage = file.U32(at + 20);
    header.biXPelsPerMeter = file.I32(at + 24);
    header.biYPelsPerMeter = file.I32(at + 28);
    header.biClrUsed = file.U32(at + 32);
    header.biClrImportant = file.U32(at + 36);
    return header;
}

void CheckHeader(const BITMAPINFOHEADER& header) {
    const unsigned bits = header.biBitCount;
    const bool depth =
        bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool masks = header.biCompression == BI_BITFIELDS && (bits == 16 || bits == 32);
    if (header.biSize < kInfoHeaderBytes || header.biWidth <= 0 || header.biHeight == 0 ||
        header.biHeight == std::numeric_limits<std::int32_t>::min() || header.biPlanes != 1 ||
        !depth || (header.biCompression != BI_RGB && !masks)) {
        Invalid();
    }
    if (bits <= 8 && header.biClrUsed > (1u << bits)) {
        Invalid();
    }
}

// What follows the 40-byte header in memory: the masks or the colour table.
std::span<const std::byte> TrailingRecords(const FieldReader& file,
                                           const BITMAPINFOHEADER& header) {
    const std::size_t afterHeader = kFileHeaderBytes + header.biSize;
    if (header.biCompression == BI_BITFIELDS) {
        // Longer headers carry the masks as their own fields 40 to 51.
        const std::size_t at = header.biSize >= kInfoHeaderBytes + kMaskBytes
                                   ? kFileHeaderBytes + kInfoHeaderBytes
                                   : afterHeader;
        return file.Bytes(at, kMaskBytes);
    }
    if (header.biBitCount > 8) {
        return {};
    }
    const std::uint32_t entries =
        header.biClrUsed != 0 ? header.biClrUsed : 1u << header.biBitCount;
    return file.Bytes(afterHeader, entries * sizeof(RGBQUAD));
}

// Little-endian fields appended to a file being written.
class FieldWriter {
  public:
    explicit FieldWriter(std::vector<std::byte>& out) : out_(out) {}

    void U8(std::uint8_t value) { out_.push_back(static_cast<std::byte>(value)); }
    void U16(std::uint16_t value) {
        U8(static_cast<std::uint8_t>(value));
        U8(static_cast<std::uint8_t>(value >> 8));
    }
    void U32(std::uint32_t value) {
        U16(static_cast<std::uint16_t>(value));
        U16(static_cast<std::uint16_t>(value >> 16));
    }
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void Bytes(const std::uint8_t* from, std::size_t count) {
        const auto* bytes = reinterpret_cast<const std::byte*>(from);
        out_.insert(out_.end(), bytes, bytes + count);
    }
    void Zeros(std::size_t count) { out_.resize(out_.size() + count, std::byte{0}); }

  private:
    std::vector<std::byte>& out_;
};

void CheckSource(const BmpSource& picture) {
    const bool depth =
        picture.bitCount == 24 || (picture.bitCount == 8 && picture.colours.size() <= 256);
    const std::uint64_t rowBytes =
        static_cast<std::uint64_t>(picture.width) * (picture.bitCount / 8);
    if (!depth || picture.width <= 0 || picture.height <= 0 || picture.topRow == nullptr ||
        picture.stride < rowBytes ||
        (rowBytes + 3) / 4 * 4 * static_cast<std::uint64_t>(picture.height) >
            std::numeric_limits<std::int32_t>::max()) {
        throw Exception("A BMP file cannot hold this picture");
    }
}

}  // namespace

std::vector<std::byte> EncodeBmp(const BmpSource& picture) {
    CheckSource(picture);
    const std::size_t pixelBytes = static_cast<std::size_t>(picture.width) * (picture.bitCount / 8);
    const std::size_t rowBytes = (pixelBytes + 3) / 4 * 4;
    const auto imageBytes =
        static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(picture.height));
    const auto tableBytes = static_cast<std::uint32_t>(picture.colours.size() * sizeof(RGBQUAD));
    const auto pixelOffset =
        static_cast<std::uint32_t>(kFileHeaderBytes + kInfoHeaderBytes) + tableBytes;

    std::vector<std::byte> file;
    file.reserve(pixelOffset + imageBytes);
    FieldWriter w(file);
    // BITMAPFILEHEADER
    w.U16(0x4D42);                    // bfType: "BM"
    w.U32(pixelOffset + imageBytes);  // bfSize
    w.U16(0);                         // bfReserved1
    w.U16(0);                         // bfReserved2
    w.U32(pixelOffset);               // bfOffBits
    // BITMAPINFOHEADER
    w.U32(kInfoHeaderBytes);                                        // biSize
    w.I32(picture.width);                                           // biWidth
    w.I32(picture.topRowFirst ? -picture.height : picture.height);  // biHeight
    w.U16(1);                                                       // biPlanes
    w.U16(static_cast<std::uint16_t>(picture.bitCount));            // biBitCount
    w.U32(BI_RGB);                                                  // biCompression
    w.U32(imageBytes);                                              // biSizeImage
    w.I32(picture.pixelsPerMetre);                                  // biXPelsPerMeter
    w.I32(picture.pixelsPerMetre);                                  // biYPelsPerMeter
    w.U32(static_cast<std::uint32_t>(picture.colours.size()));      // biClrUsed
    w.U32(0);                                                       // biClrImportant: all
    for (const RGBQUAD& colour : picture.colours) {
        w.U8(colour.rgbBlue);
        w.U8(colour.rgbGreen);
        w.U8(colour.rgbRed);
        w.U8(0);  // rgbReserved
    }
    for (int line = 0; line < picture.height; ++line) {
        const int y = picture.topRowFirst ? line : picture.height - 1 - line;
        w.Bytes(picture.topRow + static_cast<std::size_t>(y) * picture.stride, pixelBytes);
        w.Zeros(rowBytes - pixelBytes);
    }
    return file;
}

BmpLayout ParseBmpLayout(std::span<const std::byte> head, std::uint64_t fileSize) {
    const FieldReader reader(head);
    if (reader.U16(0) != 0x4D42) {  // "BM"
        Invalid();
    }
    const std::uint32_t pixelOffset = reader.U32(10);
    BITMAPINFOHEADER header = ReadInfoHeader(reader);
    CheckHeader(header);
    if (header.biSize > head.size() - kFileHeaderBytes) {
        Invalid();  // also keeps the offsets below from wrapping
    }
    const std::span<const std::byte> trailing = TrailingRecords(reader, header);

    const std::uint64_t rowBytes =
        (static_cast<std::uint64_t>(header.biWidth) * header.biBitCount + 31) / 32 * 4;
    const std::uint64_t pixelBytes =
        rowBytes * static_cast<std::uint64_t>(std::abs(header.biHeight));
    if (pixelBytes > std::numeric_limits<std::int32_t>::max() || pixelOffset > fileSize ||
        pixelBytes > fileSize - pixelOffset) {
        Invalid();
    }

    header.biSize = kInfoHeaderBytes;
    header.biSizeImage = static_cast<std::uint32_t>(pixelBytes);
    BmpLayout layout;
    layout.infoSize = kInfoHeaderBytes + trailing.size();  // at most 256 colours or 3 masks
    std::memcpy(layout.infoBytes.data(), &header, kInfoHeaderBytes);
    if (!trailing.empty()) {  // an empty span may hold no pointer at all
        std::memcpy(layout.infoBytes.data() + kInfoHeaderBytes, trailing.data(), trailing.size());
    }
    layout.pixelOffset = pixelOffset;
    layout.pixelBytes = static_cast<std::size_t>(pixelBytes);
    return layout;
}

DibImage ParseBmp(std::span<const std::byte> file) {
    DibImage image;
    static_cast<BmpLayout&>(image) = ParseBmpLayout(file, file.size());
    image.pixels = file.subspan(static_cast<std::size_t>(image.pixelOffset), image.pixelBytes);
    return image;
}
