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

}  // namespace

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
