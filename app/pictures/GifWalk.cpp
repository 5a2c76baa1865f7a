#include "ByteCursor.h"
#include "FormatWalks.h"
#include "PictureFault.h"

namespace {

constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kImage = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
// An LZW code stands for at most as many pixels as its table has entries.
constexpr std::uint64_t kLongestCodeString = 4096;
// Qt's GIF reader refuses a screen of this many pixels or more, which the
// limit allows: 16384 x 16384.
constexpr std::int64_t kReaderPixels = std::int64_t{kLargestPictureSide} * kLargestPictureSide;

void SkipColourTable(ByteCursor& in, unsigned flags) {
    if ((flags & 0x80) != 0) {
        in.Skip(std::uint64_t{3} << ((flags & 0x07) + 1));
    }
}

// Data sub-blocks up to the empty one; returns their bytes.
std::uint64_t SkipSubBlocks(ByteCursor& in) {
    std::uint64_t bytes = 0;
    for (unsigned length = in.U8(); length != 0; length = in.U8()) {
        in.Skip(length);
        bytes += length;
    }
    return bytes;
}

}  // namespace

PictureHeader WalkGif(ByteCursor& in) {
    in.Skip(6);  // "GIF87a" or "GIF89a"
    const int width = in.U16Le();
    const int height = in.U16Le();
    const unsigned flags = in.U8();
    in.Skip(2);  // background colour, aspect ratio
    CheckSize(width, height);
    if (std::int64_t{width} * height >= kReaderPixels) {
        throw PictureFault{PictureError::Kind::TooLarge,
                           "it is " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels, which the GIF reader does not take (it takes fewer than " +
                               std::to_string(kReaderPixels) + ")"};
    }
    SkipColourTable(in, flags);

    bool haveImage = false;
    for (;;) {
        const std::uint8_t block = in.U8();
        if (block == kTrailer) {
            break;
        }
        if (block == kExtension) {
            in.U8();  // label
            SkipSubBlocks(in);
            continue;
        }
        if (block != kImage) {
            Damaged("its blocks are out of order");
        }
        in.Skip(4);  // left, top
        const std::uint64_t imageWidth = in.U16Le();
        const std::uint64_t imageHeight = in.U16Le();
        const unsigned imageFlags = in.U8();
        SkipColourTable(in, imageFlags);
        const unsigned codeSize = in.U8();
        if (imageWidth == 0 || imageHeight == 0 || codeSize < 1 || codeSize > 11) {
            Damaged("an image descriptor is not valid");
        }
        const std::uint64_t dataBytes = SkipSubBlocks(in);
        // The first image is the picture: its codes, each at least
        // codeSize + 1 bits, must cover every pixel.
        const std::uint64_t leastCodes =
            (imageWidth * imageHeight + kLongestCodeString - 1) / kLongestCodeString;
        if (!haveImage && dataBytes * 8 < leastCodes * (codeSize + 1)) {
            EndsEarly();
        }
        haveImage = true;
    }
    if (!haveImage) {
        Damaged("it holds no image");
    }
    return {"gif", width, height};
}
