#include "FrameCompressor.h"

#include "Error.h"
#include "LibavCompressor.h"
#include "LittleEndian.h"
#include "RateCeiling.h"
#include "SpendCheckedCompressor.h"

namespace avi {
namespace {

// The largest width and height accepted: well inside what libavcodec
// takes, and the image size stays within 32 bits.
constexpr std::int32_t kMaxDimension = 16384;

[[noreturn]] void Refuse(const std::string& why) {
    throw Error(ErrorKind::BadFormat, "Unsupported frame format: " + why);
}

// "Full Frames (Uncompressed)": the DIB rows are the stored frame.
class FullFrames final : public FrameCompressor {
  public:
    explicit FullFrames(const DibFrameFormat& format)
        : imageBytes_(format.imageBytes),
          storedFormat_(BitmapInfoHeader({.width = format.width,
                                          .height = format.height,
                                          .bitCount = 24,
                                          .compression = 0,
                                          .imageBytes = format.imageBytes})) {}

    const Bytes& StoredFormat() const override { return storedFormat_; }
    FourCc Handler() const override { return 0; }

    void Compress(const std::uint8_t* dib, std::int64_t position, bool,
                  const FrameSink& sink) override {
        sink({dib, imageBytes_, true, position});
    }
    void Drain(const FrameSink&) override {}

  private:
    std::uint32_t imageBytes_;
    Bytes storedFormat_;
};

}  // namespace

DibFrameFormat ReadDibFrameFormat(const void* header, std::size_t headerSize) {
    if (header == nullptr || headerSize < kBitmapInfoHeaderSize) {
        Refuse("the header is shorter than a BITMAPINFOHEADER");
    }
    const auto* bytes = static_cast<const std::uint8_t*>(header);
    const std::uint32_t size = ReadU32(bytes + bitmap_field::kSize);
    const std::int32_t width = ReadI32(bytes + bitmap_field::kWidth);
    const std::int32_t height = ReadI32(bytes + bitmap_field::kHeight);
    if (size < kBitmapInfoHeaderSize || size > headerSize) {
        Refuse("biSize " + std::to_string(size));
    }
    if (ReadU16(bytes + bitmap_field::kPlanes) != 1 ||
        ReadU16(bytes + bitmap_field::kBitCount) != 24 ||
        ReadU32(bytes + bitmap_field::kCompression) != 0) {
        Refuse("only 24-bit BI_RGB frames with one plane are accepted");
    }
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) {
        Refuse("width and height must be positive (bottom-up rows) and at most " +
               std::to_string(kMaxDimension));
    }
    DibFrameFormat format;
    format.width = width;
    format.height = height;
    format.rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    format.imageBytes = format.rowBytes * static_cast<std::uint32_t>(height);
    const std::uint32_t declaredImage = ReadU32(bytes + bitmap_field::kSizeImage);
    if (declaredImage != 0 && declaredImage != format.imageBytes) {
        Refuse("biSizeImage " + std::to_string(declaredImage) + " is not " +
               std::to_string(format.imageBytes));
    }
    return format;
}

std::unique_ptr<FrameCompressor> MakeFrameCompressor(const CompressorRecipe& recipe,
                                                     const CompressionSettings& settings,
                                                     const DibFrameFormat& format) {
    if (recipe.encoderName == nullptr) {
        return std::make_unique<FullFrames>(format);
    }
    // A compressor that takes no data rate ignores one, as the dialog shows.
    const bool dataRate = settings.bytesPerSecond > 0;
    switch (dataRate ? recipe.rateControl : RateControl::None) {
        case RateControl::None:
            break;
        case RateControl::EncoderRetry: {
            const RateCeiling ceiling = OneSecondCeiling(FrameBudget(settings));
            return MakeLibavCompressor(recipe, settings, format, &ceiling);
        }
        case RateControl::ReencodeOnOvershoot:
            return MakeSpendCheckedCompressor(recipe, settings, format);
    }
    return MakeLibavCompressor(recipe, settings, format, nullptr);
}

}  // namespace avi
