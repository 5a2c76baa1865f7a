/*
 * Checks a caller's BITMAPINFOHEADER and derives the frame's row and image sizes from it,
 * accepting only single-plane 24-bit BI_RGB frames with positive width and height up to the limit
 * below; each refusal throws through Refuse.
 */
#include "FrameCompressor.h"

#include "Error.h"
#include "LittleEndian.h"

namespace avi {
namespace {

// The largest width and height accepted: well inside what libavcodec
// takes, and the image size stays within 32 bits.
constexpr std::int32_t kMaxDimension = 16384;

// Every refusal throws ErrorKind::BadFormat with the reason appended, so callers can tell a
// rejected format from other failures.
[[noreturn]] void Refuse(const std::string& why) {
    throw Error(ErrorKind::BadFormat, "Unsupported frame format: " + why);
}

}  // namespace

DibFrameFormat ReadDibFrameFormat(const void* header, std::size_t headerSize) {
    if (header == nullptr || headerSize < kBitmapInfoHeaderSize) {
        Refuse("the header is shorter than a BITMAPINFOHEADER");
    }
    const auto* bytes = static_cast<const std::uint8_t*>(header);
    const std::uint32_t size = ReadU32(bytes + bitmap_field::kSize);
    const std::int32_t width = ReadI32(bytes + bitmap_field::kWidth);
    const std::int32_t height = ReadI32(bytes + bitmap_field::kHeight);
    // biSize may exceed the basic header but must lie within the bytes passed.
    if (size < kBitmapInfoHeaderSize || size > headerSize) {
        Refuse("biSize " + std::to_string(size));
    }
    if (ReadU16(bytes + bitmap_field::kPlanes) != 1 ||
        ReadU16(bytes + bitmap_field::kBitCount) != 24 ||
        ReadU32(bytes + bitmap_field::kCompression) != 0) {
        Refuse("only 24-bit BI_RGB frames with one plane are accepted");
    }
    // A negative height, meaning top-down rows, is refused here.
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) {
        Refuse("width and height must be positive (bottom-up rows) and at most " +
               std::to_string(kMaxDimension));
    }
    DibFrameFormat format;
    format.width = width;
    format.height = height;
    // Rows pad to 4 bytes: width 5 gives 15 bytes, (15 + 3) & ~3 = 16; at 16384 x 16384 the image
    // is 805,306,368 bytes.
    format.rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    format.imageBytes = format.rowBytes * static_cast<std::uint32_t>(height);
    const std::uint32_t declaredImage = ReadU32(bytes + bitmap_field::kSizeImage);
    // A biSizeImage of 0 is accepted and replaced by the computed size.
    if (declaredImage != 0 && declaredImage != format.imageBytes) {
        Refuse("biSizeImage " + std::to_string(declaredImage) + " is not " +
               std::to_string(format.imageBytes));
    }
    return format;
}

}  // namespace avi
