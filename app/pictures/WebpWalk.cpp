/*
 * Reads a WebP file's RIFF chunks for its picture size without decoding any pixels. WalkWebp
 * limits the cursor to the length the RIFF header gives, then steps from chunk to chunk. It takes
 * the canvas size from VP8X and the image size from a VP8 or VP8L chunk, and counts ANMF as image
 * data. The canvas size wins over the image size when both are present.
 */
#include <algorithm>
#include <array>

#include "ByteCursor.h"
#include "FormatWalks.h"
#include "PictureFault.h"

namespace {

// Packs the four characters first-byte-highest, so the result compares directly with an id read by
// U32Be.
constexpr std::uint32_t FourCc(const char (&name)[5]) {
    return (std::uint32_t(std::uint8_t(name[0])) << 24) |
           (std::uint32_t(std::uint8_t(name[1])) << 16) |
           (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
}

// A 24-bit little-endian value: the first two bytes give bits 0 to 15 and the third gives bits 16
// to 23.
std::uint32_t U24Le(ByteCursor& in) {
    const std::uint32_t low = in.U16Le();
    return low | (std::uint32_t{in.U8()} << 16);
}

struct Size {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// Needs 10 bytes: 3 skipped, 3 compared, then two 16-bit sides of which only the low 14 bits
// count.
Size LossySize(ByteCursor& in, std::uint32_t length) {
    if (length < 10) {
        Damaged("its VP8 chunk is not valid");
    }
    in.Skip(3);  // frame tag
    std::array<std::uint8_t, 3> start{};
    in.Read(start);
    if (start != std::array<std::uint8_t, 3>{0x9D, 0x01, 0x2A}) {
        Damaged("its VP8 chunk is not valid");
    }
    const unsigned width = in.U16Le() & 0x3FFF;
    return {width, in.U16Le() & 0x3FFF};
}

// One byte is checked, then a 32-bit word holds both sides less one, 14 bits each: a word of 0
// gives 1 by 1.
Size LosslessSize(ByteCursor& in, std::uint32_t length) {
    if (length < 5 || in.U8() != 0x2F) {
        Damaged("its VP8L chunk is not valid");
    }
    const std::uint32_t bits = in.U32Le();
    return {(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
}

}  // namespace

PictureHeader WalkWebp(ByteCursor& in) {
    in.Skip(4);  // "RIFF"
    const std::uint32_t riffBytes = in.U32Le();
    in.Skip(4);  // "WEBP"
    if (riffBytes < 4) {
        Damaged("its RIFF header is not valid");
    }
    // The RIFF length counts from after its own 8-byte header, hence the 8 added.
    in.Limit(8 + std::uint64_t{riffBytes});  // past the end: data end early

    Size canvas;
    Size image;
    bool haveCanvas = false;
    bool haveImage = false;
    while (in.Left() > 0) {
        const std::uint32_t id = in.U32Be();
        const std::uint32_t length = in.U32Le();
        const std::uint64_t start = in.Position();
        // The chunk's 8-byte header is already read, so its length is compared against what is
        // left after it.
        if (length > in.Left()) {
            EndsEarly();
        }
        if (id == FourCc("VP8X")) {
            if (length < 10) {
                Damaged("its VP8X chunk is not valid");
            }
            in.Skip(4);  // flags
            canvas.width = std::int64_t{U24Le(in)} + 1;
            canvas.height = std::int64_t{U24Le(in)} + 1;
            CheckSize(canvas.width, canvas.height);
            haveCanvas = true;
        } else if (id == FourCc("VP8 ") || id == FourCc("VP8L")) {
            image = id == FourCc("VP8 ") ? LossySize(in, length) : LosslessSize(in, length);
            haveImage = true;
        } else if (id == FourCc("ANMF")) {
            haveImage = true;  // an animation frame, inside the canvas
        }
        // Chunks are padded to an even length; the last one's pad may be
        // missing.
        in.Seek(std::min(start + length + (length & 1), in.End()));
    }
    if (!haveImage) {
        Damaged("it holds no image data");
    }
    // Where there is only ANMF and no VP8X, image is still 0 by 0, and CheckSize judges that.
    const Size size = haveCanvas ? canvas : image;
    CheckSize(size.width, size.height);
    return {"webp", static_cast<int>(size.width), static_cast<int>(size.height)};
}
