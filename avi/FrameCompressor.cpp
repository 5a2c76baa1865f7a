/*
 * Picks the frame compressor for a recipe. When the recipe names no encoder, the DIB frames are
 * stored as they come. Otherwise a libavcodec encoder runs, and rate handling is added only when
 * the settings ask for a data rate and the recipe says how to keep it. The full-frame path hands
 * each DIB straight to the sink as a key frame, under a 24-bit BI_RGB header.
 */
#include "CompressorRecipes.h"
#include "LibavCompressor.h"
#include "RateCeiling.h"
#include "SpendCheckedCompressor.h"

namespace avi {
namespace {

// "Full Frames (Uncompressed)": the DIB rows are the stored frame.
class FullFrames final : public FrameCompressor {
  public:
    // The stored header copies the DIB's size and byte count, with compression 0 (BI_RGB), so
    // readers take the chunks as plain bitmaps.
    explicit FullFrames(const DibFrameFormat& format)
        : imageBytes_(format.imageBytes),
          storedFormat_(BitmapInfoHeader({.width = format.width,
                                          .height = format.height,
                                          .bitCount = 24,
                                          .compression = 0,
                                          .imageBytes = format.imageBytes})) {}

    const Bytes& StoredFormat() const override { return storedFormat_; }
    FourCc Handler() const override { return 0; }

    // The force-key-frame flag is ignored because every stored DIB already stands alone as a key
    // frame.
    void Compress(const std::uint8_t* dib, std::int64_t position, bool,
                  const FrameSink& sink) override {
        sink({dib, imageBytes_, true, position});
    }
    // Nothing is ever held back, so there is nothing to drain.
    void Drain(const FrameSink&) override {}

  private:
    std::uint32_t imageBytes_;
    Bytes storedFormat_;
};

}  // namespace

std::unique_ptr<FrameCompressor> MakeFrameCompressor(const CompressorRecipe& recipe,
                                                     const CompressionSettings& settings,
                                                     const DibFrameFormat& format,
                                                     std::optional<int> threads) {
    // A recipe without an encoder name means uncompressed storage, whatever the settings say.
    if (recipe.encoderName == nullptr) {
        return std::make_unique<FullFrames>(format);
    }
    // A compressor that takes no data rate ignores one, as the dialog shows.
    const bool dataRate = settings.bytesPerSecond > 0;
    // With no data rate the recipe's rate control is forced to None, so the encoder runs on
    // quality alone.
    switch (dataRate ? recipe.rateControl : RateControl::None) {
        case RateControl::None:
            break;
        case RateControl::EncoderRetry: {
            const RateCeiling ceiling = OneSecondCeiling(FrameBudget(settings));
            return MakeLibavCompressor(recipe, settings, format,
                                       {.ceiling = &ceiling, .threads = threads});
        }
        case RateControl::ReencodeOnOvershoot:
            return MakeSpendCheckedCompressor(recipe, settings, format, threads);
    }
    return MakeLibavCompressor(recipe, settings, format, {.threads = threads});
}

}  // namespace avi
