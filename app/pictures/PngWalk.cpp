/*
 * Checks a PNG's structure without decoding it. It reads the header chunk and checks its checksum,
 * then walks every chunk header up to the end chunk, adding up the image data lengths and noting
 * whether a palette appears. It checks the size before reading any further. The image data must be
 * at least as large as the smallest deflate stream that could hold the rows.
 */
#include <zlib.h>

#include <array>

#include "ByteCursor.h"
#include "FormatWalks.h"
#include "PictureFault.h"

namespace {

// Packs the four letters big-endian, the way a chunk's type is stored in the file, so that "IHDR"
// becomes 0x49484452.
constexpr std::uint32_t ChunkType(const char (&name)[5]) {
    return (std::uint32_t(std::uint8_t(name[0])) << 24) |
           (std::uint32_t(std::uint8_t(name[1])) << 16) |
           (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
}

constexpr std::uint32_t kHeader = ChunkType("IHDR");
constexpr std::uint32_t kPalette = ChunkType("PLTE");
constexpr std::uint32_t kData = ChunkType("IDAT");
constexpr std::uint32_t kEnd = ChunkType("IEND");
// The PNG standard limits a chunk's length to 2^31 - 1.
constexpr std::uint32_t kLongestChunk = 0x7FFFFFFF;
// Deflate codes at best 258 bytes in two bits: no stream is smaller than
// 1/1032 of what it holds.
constexpr std::uint64_t kBestDeflateRatio = 1032;

// Each of the four bytes must be an ASCII letter, upper or lower case.
bool IsChunkName(std::uint32_t type) {
    for (int shift = 0; shift < 32; shift += 8) {
        const auto c = static_cast<char>(type >> shift);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
            return false;
        }
    }
    return true;
}

// Bits a pixel takes for a colour type and bit depth that go together.
unsigned BitsPerPixel(unsigned colourType, unsigned depth) {
    // upTo8 covers the depths for grey and palette indices, and wide covers the depths for the
    // colour and alpha types.
    const bool upTo8 = depth == 1 || depth == 2 || depth == 4 || depth == 8;
    const bool wide = depth == 8 || depth == 16;
    switch (colourType) {
        case 0:  // grey
            if (upTo8 || depth == 16) {
                return depth;
            }
            break;
        case 2:  // red, green, blue
            if (wide) {
                return 3 * depth;
            }
            break;
        case 3:  // palette indices
            if (upTo8) {
                return depth;
            }
            break;
        case 4:  // grey and alpha
            if (wide) {
                return 2 * depth;
            }
            break;
        case 6:  // red, green, blue and alpha
            if (wide) {
                return 4 * depth;
            }
            break;
        default:
            break;
    }
    // Any pair not returned above ends here, such as colour type 2 at depth 4, or colour type 5.
    Damaged("its colour type and bit depth do not go together");
}

std::uint32_t BigEndian(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

}  // namespace

PictureHeader WalkPng(ByteCursor& in) {
    in.Skip(8);  // the signature
    // The header chunk's data is always 13 bytes long.
    if (in.U32Be() != 13) {
        Damaged("its header chunk is missing");
    }
    // The 4 type bytes plus 13 field bytes make 17, which is exactly what the chunk's CRC covers.
    std::array<std::uint8_t, 17> header{};  // type and fields, as the checksum covers them
    in.Read(header);
    if (BigEndian(header.data()) != kHeader) {
        Damaged("its header chunk is missing");
    }
    if (in.U32Be() != crc32(0, header.data(), header.size())) {
        Damaged("its header chunk fails its checksum");
    }
    const std::uint32_t width = BigEndian(header.data() + 4);
    const std::uint32_t height = BigEndian(header.data() + 8);
    // The 32-bit values widen to int64 without change, so a width above 2^31 is refused as too
    // large instead of turning negative.
    CheckSize(width, height);
    const unsigned depth = header[12];
    const unsigned colourType = header[13];
    const unsigned bits = BitsPerPixel(colourType, depth);
    // Compression and filter method must both be 0, and interlace must be 0 or 1.
    if (header[14] != 0 || header[15] != 0 || header[16] > 1) {
        NotRead("PNG (compression, filter or interlace method)");
    }

    std::uint64_t dataBytes = 0;
    bool palette = false;
    for (;;) {
        const std::uint32_t length = in.U32Be();
        const std::uint32_t type = in.U32Be();
        if (length > kLongestChunk || !IsChunkName(type)) {
            Damaged("a chunk's header is not valid");
        }
        if (type == kEnd) {
            in.Skip(4);  // its checksum
            break;
        }
        if (type == kData) {
            dataBytes += length;
        } else if (type == kPalette) {
            palette = true;
        }
        // This skips the chunk's data and its 4-byte checksum. The sum is taken in 64 bits.
        in.Skip(std::uint64_t{length} + 4);
    }
    if (dataBytes == 0) {
        Damaged("it holds no image data");
    }
    if (colourType == 3 && !palette) {
        Damaged("its palette is missing");
    }
    // Rows are counted without their filter byte.
    const std::uint64_t rowBytes = (std::uint64_t{width} * bits + 7) / 8;
    // For example, a 1000 x 1000 RGB picture at depth 8 has rows of 3000 bytes and 3000000 bytes
    // in all. Fewer than 3000000 / 1032 = 2906 bytes of image data are taken as a file cut short.
    if (dataBytes < rowBytes * height / kBestDeflateRatio) {
        EndsEarly();
    }
    return {"png", static_cast<int>(width), static_cast<int>(height)};
}
