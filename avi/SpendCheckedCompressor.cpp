#include "SpendCheckedCompressor.h"

#include <deque>
#include <vector>

#include "Error.h"
#include "LibavCompressor.h"
#include "RateCeiling.h"

namespace avi {
namespace {

// A frame given to the encoder but not yet written: with its delay (x264's
// look-ahead, its frame threads) the encoder may still hand it back too big.
struct HeldFrame {
    std::vector<std::uint8_t> dib;
    std::int64_t position;
    bool forceKeyFrame;
};

class SpendCheckedCompressor final : public FrameCompressor {
  public:
    SpendCheckedCompressor(const CompressorRecipe& recipe, const CompressionSettings& settings,
                           const DibFrameFormat& format, std::optional<int> threads)
        : recipe_(recipe),
          settings_(settings),
          format_(format),
          threads_(threads),
          budget_(settings),
          encoder_(MakeLibavCompressor(recipe, settings, format, {.threads = threads})),
          storedFormat_(encoder_->StoredFormat()) {}

    const Bytes& StoredFormat() const override { return storedFormat_; }
    FourCc Handler() const override { return encoder_->Handler(); }

    void Compress(const std::uint8_t* dib, std::int64_t position, bool forceKeyFrame,
                  const FrameSink& sink) override {
        if (restarted_) {
            // The encoder now keeps the budget's bucket itself, and a second
            // restart would only add key frames: frames pass straight on.
            encoder_->Compress(dib, position, forceKeyFrame, sink);
            return;
        }
        held_.push_back({{dib, dib + format_.imageBytes}, position, forceKeyFrame});
        const HeldFrame& frame = held_.back();
        encoder_->Compress(frame.dib.data(), frame.position, frame.forceKeyFrame, Checked(sink));
        ForgetWritten();
        if (overshot_) {
            Restart(sink);
        }
    }

    void Drain(const FrameSink& sink) override {
        encoder_->Drain(restarted_ ? sink : Checked(sink));
        ForgetWritten();
        if (overshot_) {
            Restart(sink);
            encoder_->Drain(sink);
        }
    }

  private:
    // The sink for the encoder that runs without a rate: frames that keep
    // the budget go on; from the first that does not, nothing does.
    FrameSink Checked(const FrameSink& sink) {
        return [this, &sink](const CompressedFrame& compressed) {
            if (overshot_) {
                return;  // after the overshoot: encoded again by the next encoder
            }
            if (written_ >= held_.size() || held_[written_].position != compressed.position) {
                throw Error(ErrorKind::CompressorFailed,
                            "The " + recipe_.info.displayName + " encoder reordered frames");
            }
            if (!budget_.Allows(spent_ + compressed.size, frames_ + 1)) {
                overshot_ = true;
                return;
            }
            sink(compressed);
            spent_ += compressed.size;
            ++frames_;
            ++written_;
        };
    }

    // Drops the held copies of the frames written, once the encoder that
    // may still be reading them has returned.
    void ForgetWritten() {
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(written_));
        written_ = 0;
    }

    // A fresh encoder with the bucket of the budget left starts on a key
    // frame (with its own parameter sets) at the frame that overshot, and
    // is given every frame not yet written.
    void Restart(const FrameSink& sink) {
        restarted_ = true;
        overshot_ = false;
        const RateCeiling ceiling = RestartCeiling(budget_, budget_.UnusedBits(spent_, frames_));
        encoder_ = MakeLibavCompressor(recipe_, settings_, format_,
                                       {.ceiling = &ceiling, .threads = threads_});
        if (encoder_->StoredFormat() != storedFormat_) {
            // The stream's format is the first encoder's; frames that need
            // another would not decode.
            throw Error(ErrorKind::CompressorFailed,
                        "The " + recipe_.info.displayName +
                            " encoder changed its stored format on holding the data rate");
        }
        std::deque<HeldFrame> again;
        again.swap(held_);
        for (const HeldFrame& frame : again) {
            encoder_->Compress(frame.dib.data(), frame.position, frame.forceKeyFrame, sink);
        }
    }

    const CompressorRecipe& recipe_;
    CompressionSettings settings_;
    DibFrameFormat format_;
    std::optional<int> threads_;
    FrameBudget budget_;
    std::unique_ptr<FrameCompressor> encoder_;
    Bytes storedFormat_;
    std::deque<HeldFrame> held_;  // given to the encoder, not yet written, in order
    std::size_t written_ = 0;     // of held_, those written during the current call
    std::int64_t spent_ = 0;      // bytes written
    std::int64_t frames_ = 0;     // frames written
    bool overshot_ = false;
    bool restarted_ = false;
};

}  // namespace

std::unique_ptr<FrameCompressor> MakeSpendCheckedCompressor(const CompressorRecipe& recipe,
                                                            const CompressionSettings& settings,
                                                            const DibFrameFormat& format,
                                                            std::optional<int> threads) {
    return std::make_unique<SpendCheckedCompressor>(recipe, settings, format, threads);
}

}  // namespace avi
