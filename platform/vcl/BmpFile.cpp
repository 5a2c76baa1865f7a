/*
 * Reads and writes BMP files. Reading takes two steps over the file's head: ReadBmpHeader checks
 * the file header and the info header, widening an OS/2 core header to the 40-byte form, and
 * BmpLayoutOf gathers the colour table or masks into a ready BITMAPINFO, sizes the padded pixels
 * and checks them against the file's length. ParseBmp does both over a whole file in memory and
 * points at its pixel data. EncodeBmp writes 8- or 24-bit pictures as uncompressed files with a
 * 40-byte header. Each field is read through FieldReader, which raises EndsEarly past the bytes
 * given.
 */
#include "BmpFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "Exceptions.h"
#include "platform/gdi/Gdi.h"

namespace {

// The file header as laid out on disk: type, size, two reserved words and the pixel offset.
constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = sizeof(BITMAPINFOHEADER);
// Three 32-bit masks: red, green, blue.
constexpr std::size_t kMaskBytes = 12;

constexpr std::size_t kCoreHeaderBytes = 12;  // OS/2's BITMAPCOREHEADER

[[noreturn]] void NotValid(const std::string& detail) {
    throw EInvalidBmp(EInvalidBmp::Reason::NotValid, detail);
}

[[noreturn]] void EndsEarly() {
    throw EInvalidBmp(EInvalidBmp::Reason::EndsEarly, "its data ends early");
}

// Little-endian fields of the file, each read with its offset checked.
class FieldReader {
  public:
    explicit FieldReader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    // Bytes are assembled lowest first, so the value does not depend on the host's byte order.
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
    // Reinterprets the unsigned bits, so 0xFFFFFFFF reads as -1 and a top-down height comes out
    // negative.
    std::int32_t I32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
    std::span<const std::byte> Bytes(std::size_t offset, std::size_t count) const {
        Need(offset, count);
        return bytes_.subspan(offset, count);
    }

  private:
    // The head holds every header and colour table whole: what lies beyond
    // it lies beyond the end of the file.
    void Need(std::size_t offset, std::size_t count) const {
        // Two comparisons, so offset + count is never formed and can't wrap around. With 100
        // bytes, offset 98 and count 4 raise; offset 96 and count 4 pass.
        if (offset > bytes_.size() || count > bytes_.size() - offset) {
            EndsEarly();
        }
    }
    std::span<const std::byte> bytes_;
};

// The 40 bytes of the info header at their standard offsets; biSize keeps the file's value, which
// may be longer, and nothing past these fields is read here.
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

// The core header's unsigned 16-bit fields in a 40-byte header; its colour
// table length comes from the room before the pixels (BmpLayoutOf).
BITMAPINFOHEADER ReadCoreHeader(const FieldReader& file) {
    const std::size_t at = kFileHeaderBytes;
    BITMAPINFOHEADER header{};
    header.biSize = kInfoHeaderBytes;
    // Core fields are unsigned 16-bit, so width and height are never negative here and a core file
    // is read bottom-up.
    header.biWidth = file.U16(at + 4);
    header.biHeight = file.U16(at + 6);
    header.biPlanes = file.U16(at + 8);
    header.biBitCount = file.U16(at + 10);
    header.biCompression = BI_RGB;
    return header;
}

// Depth and compression pairs this reader accepts: RLE8 only at 8 bits, RLE4 only at 4, masks only
// at 16 or 32.
bool KnownCoding(unsigned bits, DWORD compression) {
    switch (compression) {
        case BI_RGB:
            return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
        case BI_BITFIELDS:
            return bits == 16 || bits == 32;
        case BI_RLE8:
            return bits == 8;
        case BI_RLE4:
            return bits == 4;
        default:
            return false;
    }
}

void CheckHeader(const BITMAPINFOHEADER& header) {
    const unsigned bits = header.biBitCount;
    // INT32_MIN is refused because its absolute value does not fit in an int32, which the std::abs
    // in BmpLayoutOf needs.
    if (header.biWidth <= 0 || header.biHeight == 0 ||
        header.biHeight == std::numeric_limits<std::int32_t>::min()) {
        NotValid("it is damaged: its header gives no valid size");
    }
    if (header.biPlanes != 1) {
        NotValid("it is damaged: its header is not valid");
    }
    if (!KnownCoding(bits, header.biCompression)) {
        throw EInvalidBmp(EInvalidBmp::Reason::Unsupported,
                          "it is a kind of BMP this program does not read (" +
                              std::to_string(bits) + " bits, compression " +
                              std::to_string(header.biCompression) + ")");
    }
    // Runs are laid out bottom row first.
    if ((header.biCompression == BI_RLE8 || header.biCompression == BI_RLE4) &&
        header.biHeight < 0) {
        NotValid("it is damaged: its header is not valid");
    }
    // biClrUsed 0 means the full table; more entries than 1 << bits, such as 300 at 8 bits, is
    // rejected, so a table never exceeds 256 entries.
    if (bits <= 8 && header.biClrUsed > (1u << bits)) {
        NotValid("it is damaged: its colour table is longer than its depth allows");
    }
}

// What follows the 40-byte header in memory: the masks or the colour table.
std::span<const std::byte> TrailingRecords(const FieldReader& file, const BmpHeader& bmp) {
    // With BI_BITFIELDS, the 12 mask bytes; at 8 bits or fewer, the colour table; at higher depths
    // without masks, nothing.
    const BITMAPINFOHEADER& header = bmp.info;
    const std::size_t afterHeader = kFileHeaderBytes + bmp.headerBytes;
    if (header.biCompression == BI_BITFIELDS) {
        // Longer headers carry the masks as their own fields 40 to 51.
        const std::size_t at = bmp.headerBytes >= kInfoHeaderBytes + kMaskBytes
                                   ? kFileHeaderBytes + kInfoHeaderBytes
                                   : afterHeader;
        return file.Bytes(at, kMaskBytes);
    }
    if (header.biBitCount > 8) {
        return {};
    }
    const std::uint32_t entries =
        header.biClrUsed != 0 ? header.biClrUsed : 1u << header.biBitCount;
    // CheckHeader has capped entries at 256, so the table takes at most 1024 bytes.
    return file.Bytes(afterHeader, entries * sizeof(RGBQUAD));
}

// Each mask one run of bits within the pixel: a DIB section takes no other.
void CheckMasks(std::span<const std::byte> masks, unsigned bitCount) {
    const FieldReader reader(masks);
    for (std::size_t at = 0; at < kMaskBytes; at += 4) {
        const std::uint32_t mask = reader.U32(at);
        // Zero is tested first because countr_zero(0) is 32, and shifting a 32-bit value by 32 is
        // undefined.
        const std::uint32_t shifted = mask == 0 ? 0 : mask >> std::countr_zero(mask);
        // Shifting out the trailing zeros leaves a run of ones, for which shifted & (shifted + 1)
        // is zero: 0x07E0 becomes 0x3F and passes, while 0x0F0F stays 0xF0F and fails. 16-bit
        // pixels may not use bits above the low 16.
        if (mask == 0 || (shifted & (shifted + 1)) != 0 || (bitCount == 16 && mask > 0xFFFF)) {
            NotValid("it is damaged: its colour masks are not valid");
        }
    }
}

// A core header's colour table: three bytes an entry, as many entries as
// the depth holds or as fit before the pixels, whichever is fewer.
std::size_t CopyCoreColours(const FieldReader& file, const BmpHeader& bmp, std::uint8_t* to) {
    // The table starts right after the 12-byte core header; each blue, green, red triple is
    // widened to an RGBQUAD with a zero fourth byte.
    const std::size_t start = kFileHeaderBytes + kCoreHeaderBytes;
    if (bmp.info.biBitCount > 8) {
        return 0;
    }
    std::size_t entries = std::size_t{1} << bmp.info.biBitCount;
    if (bmp.pixelOffset > start) {
        // Pixels at offset 326 leave (326 - 26) / 3 = 100 entries at 8 bits. An offset at or
        // before the table's start bounds nothing, so the depth's count stands.
        entries = std::min<std::size_t>(entries, (bmp.pixelOffset - start) / 3);
    }
    // Fewer than 3 bytes of room before the pixels leave no entry at all.
    if (entries == 0) {
        NotValid("it is damaged: its colour table is missing");
    }
    const std::span<const std::byte> triples = file.Bytes(start, entries * 3);
    for (std::size_t i = 0; i < entries; ++i) {
        std::memcpy(to + i * sizeof(RGBQUAD), triples.data() + i * 3, 3);
        to[i * sizeof(RGBQUAD) + 3] = 0;
    }
    return entries;
}

// Little-endian fields appended to a file being written.
class FieldWriter {
  public:
    // Writes fields lowest byte first, the same order FieldReader reads.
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
    // Only 24-bit pictures, or 8-bit ones with at most 256 colours, are written.
    const bool depth =
        picture.bitCount == 24 || (picture.bitCount == 8 && picture.colours.size() <= 256);
    // In 64 bits, so that the checks below can't overflow. Rows must be at least width * bytes per
    // pixel apart, and the padded total must fit an int32, as in the header fields.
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
    // Each row is padded to 4 bytes: width 3 at 24 bits is 9 bytes, written as 12.
    const std::size_t rowBytes = (pixelBytes + 3) / 4 * 4;
    const auto imageBytes =
        static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(picture.height));
    const auto tableBytes = static_cast<std::uint32_t>(picture.colours.size() * sizeof(RGBQUAD));
    // The table follows the two headers directly, so 256 colours put the pixels at 14 + 40 + 1024
    // = 1078.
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
    // A negative height marks a top-down file, whose rows are then written in picture order.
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

BmpHeader ReadBmpHeader(std::span<const std::byte> head) {
    const FieldReader reader(head);
    if (reader.U16(0) != 0x4D42) {  // "BM"
        NotValid("it is damaged: it does not begin as a BMP file does");
    }
    BmpHeader bmp;
    // Byte 10 holds bfOffBits, where the pixels start.
    bmp.pixelOffset = reader.U32(10);
    bmp.headerBytes = reader.U32(kFileHeaderBytes);
    // A 12-byte core header is widened. Other sizes must be at least 40 and fit in kBmpHeadBytes
    // together with the file header, so every header field lies inside head.
    if (bmp.headerBytes == kCoreHeaderBytes) {
        bmp.info = ReadCoreHeader(reader);
    } else if (bmp.headerBytes < kInfoHeaderBytes ||
               bmp.headerBytes > kBmpHeadBytes - kFileHeaderBytes) {
        NotValid("it is damaged: its header is not valid");
    } else {
        bmp.info = ReadInfoHeader(reader);
    }
    CheckHeader(bmp.info);
    return bmp;
}

BmpLayout BmpLayoutOf(const BmpHeader& bmp, std::span<const std::byte> head,
                      std::uint64_t fileSize) {
    const FieldReader reader(head);
    // The header is changed on a copy; bmp keeps what the file said.
    BITMAPINFOHEADER header = bmp.info;
    BmpLayout layout;
    if (bmp.headerBytes == kCoreHeaderBytes) {
        header.biClrUsed = static_cast<DWORD>(
            CopyCoreColours(reader, bmp, layout.infoBytes.data() + kInfoHeaderBytes));
        // The info is a 40-byte header followed by the widened table, e.g. 40 + 100 * 4 = 440
        // bytes.
        layout.infoSize = kInfoHeaderBytes + header.biClrUsed * sizeof(RGBQUAD);
    } else {
        const std::span<const std::byte> trailing = TrailingRecords(reader, bmp);
        if (header.biCompression == BI_BITFIELDS) {
            CheckMasks(trailing, header.biBitCount);
        }
        layout.infoSize = kInfoHeaderBytes + trailing.size();  // at most 256 colours or 3 masks
        if (!trailing.empty()) {  // an empty span may hold no pointer at all
            std::memcpy(layout.infoBytes.data() + kInfoHeaderBytes, trailing.data(),
                        trailing.size());
        }
    }

    const std::uint64_t rowBytes =
        (static_cast<std::uint64_t>(header.biWidth) * header.biBitCount + 31) / 32 * 4;
    const std::uint64_t pixelBytes =
        rowBytes * static_cast<std::uint64_t>(std::abs(header.biHeight));
    // Within an int32, the size fits biSizeImage below and a size_t on any platform.
    if (pixelBytes > std::numeric_limits<std::int32_t>::max()) {
        NotValid("it is damaged: its header gives no valid size");
    }
    layout.compression = header.biCompression;
    layout.pixelOffset = bmp.pixelOffset;
    layout.pixelBytes = static_cast<std::size_t>(pixelBytes);
    // Checked before the subtractions below, which would wrap around otherwise.
    if (bmp.pixelOffset > fileSize) {
        EndsEarly();
    }
    // Runs take what the header says they take, or the rest of the file.
    layout.dataBytes = !layout.RunLength()       ? pixelBytes
                       : header.biSizeImage != 0 ? header.biSizeImage
                                                 : fileSize - bmp.pixelOffset;
    // A 10,000-byte file with pixels at 1078 has room for 8922 bytes of data; more raises
    // EndsEarly.
    if (layout.dataBytes > fileSize - bmp.pixelOffset) {
        EndsEarly();
    }

    // The stored header is the 40-byte form with the uncompressed size, and runs are marked
    // BI_RGB, so the info describes expanded pixels while layout.compression keeps the file's
    // coding.
    header.biSize = kInfoHeaderBytes;
    header.biSizeImage = static_cast<std::uint32_t>(pixelBytes);
    if (layout.RunLength()) {
        header.biCompression = BI_RGB;
    }
    std::memcpy(layout.infoBytes.data(), &header, kInfoHeaderBytes);
    return layout;
}

BmpLayout ParseBmpLayout(std::span<const std::byte> head, std::uint64_t fileSize) {
    return BmpLayoutOf(ReadBmpHeader(head), head, fileSize);
}

// The whole file serves as head, so every header lies inside it.
DibImage ParseBmp(std::span<const std::byte> file) {
    DibImage image;
    static_cast<BmpLayout&>(image) = ParseBmpLayout(file, file.size());
    // dataBytes was checked to fit between the pixel offset and the file's end; the span views the
    // file's bytes and lives no longer than they do.
    image.pixels = file.subspan(static_cast<std::size_t>(image.pixelOffset),
                                static_cast<std::size_t>(image.dataBytes));
    return image;
}
