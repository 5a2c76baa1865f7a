/*
 * Checks a caller's DIB header and derives the frame geometry, then makes the compressor for a
 * recipe: a recipe with no encoder gets FullFrames here, and any other goes to
 * MakeLibavCompressor. ReadDibFrameFormat runs first, because its DibFrameFormat sizes every frame
 * that either compressor later takes. FullFrames keeps no frames, so it passes each one straight
 * to the sink and has nothing to drain.
 */
#include "FrameCompressor.h"

#include "AviError.h"
#include "ByteBuilder.h"

namespace avifile {
namespace {

constexpr std::uint32_t kBitmapHeaderSize = 40;

// Little-endian, as BITMAPINFOHEADER fields are stored; bytes are read one at a time, so the
// header need not be aligned.
std::uint32_t ReadU32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t ReadU16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// Every refusal reaches the caller as AVIERR_BADFORMAT, with the reason in the message.
[[noreturn]] void Refuse(const std::string& why) {
    throw AviError(AVIERR_BADFORMAT, "Unsupported frame format: " + why);
}

// "Full Frames (Uncompressed)": the DIB rows are the stored frame.
class FullFrames final : public FrameCompressor {
  public:
    // The stored header describes the same 24-bit BI_RGB layout that ReadDibFrameFormat accepts,
    // since the rows are stored unchanged.
    explicit FullFrames(const DibFrameFormat& format) : imageBytes_(format.imageBytes) {
        ByteBuilder b;
        b.U32(kBitmapHeaderSize)     // biSize
            .I32(format.width)       // biWidth
            .I32(format.height)      // biHeight: bottom row first
            .U16(1)                  // biPlanes
            .U16(24)                 // biBitCount
            .U32(0)                  // biCompression: BI_RGB
            .U32(format.imageBytes)  // biSizeImage
            .Zeros(16);              // resolution and colour counts
        storedFormat_ = b.Data();
    }

    const Bytes& StoredFormat() const override { return storedFormat_; }
    // Handler 0 is the code that the dialog maps to Full Frames.
    FOURCC Handler() const override { return 0; }

    void Compress(const std::uint8_t* dib, std::int64_t position, bool,
                  const FrameSink& sink) override {
        // The caller's rows go to the sink untouched and are always marked as a key frame,
        // whatever key frame was asked for.
        sink({dib, imageBytes_, true, position});
    }
    // No frame is ever held back, so draining has nothing to emit.
    void Drain(const FrameSink&) override {}

  private:
    std::uint32_t imageBytes_;
    Bytes storedFormat_;
};

}  // namespace

DibFrameFormat ReadDibFrameFormat(const void* header, std::size_t headerSize) {
    if (header == nullptr || headerSize < kBitmapHeaderSize) {
        Refuse("the header is shorter than a BITMAPINFOHEADER");
    }
    const auto* bytes = static_cast<const std::uint8_t*>(header);
    const std::uint32_t size = ReadU32(bytes);
    const auto width = static_cast<std::int32_t>(ReadU32(bytes + 4));
    const auto height = static_cast<std::int32_t>(ReadU32(bytes + 8));
    // biSize may be larger than 40 for an extended header, but it must fit inside the bytes the
    // caller passed.
    if (size < kBitmapHeaderSize || size > headerSize) {
        Refuse("biSize " + std::to_string(size));
    }
    // Offsets 12, 14 and 16 are biPlanes, biBitCount and biCompression.
    if (ReadU16(bytes + 12) != 1 || ReadU16(bytes + 14) != 24 || ReadU32(bytes + 16) != 0) {
        Refuse("only 24-bit BI_RGB frames with one plane are accepted");
    }
    // Limits well inside what libavcodec accepts; they also keep the image
    // size within 32 bits.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        Refuse("width and height must be positive (bottom-up rows) and at most 16384");
    }
    DibFrameFormat format;
    format.width = width;
    format.height = height;
    // Rows are padded to 4 bytes: width 5 gives 15 bytes, rounded up to 16.
    format.rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    // The largest case, 16384 wide, gives 49152 bytes a row, times 16384 rows, which is 805306368
    // and fits in 32 bits.
    format.imageBytes = format.rowBytes * static_cast<std::uint32_t>(height);
    const std::uint32_t declaredImage = ReadU32(bytes + 20);
    // Zero is allowed, as BI_RGB headers may leave biSizeImage unset.
    if (declaredImage != 0 && declaredImage != format.imageBytes) {
        Refuse("biSizeImage " + std::to_string(declaredImage) + " is not " +
               std::to_string(format.imageBytes));
    }
    return format;
}

std::unique_ptr<FrameCompressor> MakeFrameCompressor(const CompressorRecipe& recipe,
                                                     const CompressionSettings& settings,
                                                     const DibFrameFormat& format) {
    // A recipe without an encoder stores frames as they come.
    if (recipe.encoderName == nullptr) {
        return std::make_unique<FullFrames>(format);
    }
    return MakeLibavCompressor(recipe, settings, format);
}

}  // namespace avifile
