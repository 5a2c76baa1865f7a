// Compression through libavcodec, after FFmpeg's encode_video.c: one
// function owns the send-frame / receive-packet exchange, draining is the
// same function fed no frame, the scaler is made once.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "BandConverter.h"
#include "EncoderSetup.h"
#include "Error.h"
#include "FrameCompressor.h"
#include "LibavCheck.h"
#include "LibavCompressor.h"
#include "LibavHandles.h"
#include "Mpeg4VideoSignal.h"
#include "Processors.h"
#include "RateCeiling.h"

namespace avi {
namespace {

// Threads beyond this convert a frame no sooner: the bands are few, and
// the encoder's own threads want the processors too.
constexpr unsigned kMostConversionThreads = 8;

unsigned ConversionThreads(const EncoderTuning& tuning) {
    if (tuning.threads) {
        return static_cast<unsigned>(std::max(*tuning.threads, 1));
    }
    return std::min(UsableProcessors(), kMostConversionThreads);
}

class LibavCompressor final : public FrameCompressor {
  public:
    LibavCompressor(const CompressorRecipe& recipe, const CompressionSettings& settings,
                    const DibFrameFormat& format, const EncoderTuning& tuning)
        : recipe_(recipe), format_(format) {
        context_ = OpenEncoder(recipe.info, settings, format.width, format.height, tuning);
        signal_ = HeaderVideoSignal(*context_);
        MakeFrames();
        converter_ = std::make_unique<BandConverter>(*context_, ConversionThreads(tuning));
        packet_.reset(av_packet_alloc());
        if (!packet_) {
            throw Error(ErrorKind::OutOfMemory, "Cannot allocate a packet");
        }
        BuildStoredFormat();
    }

    const Bytes& StoredFormat() const override { return storedFormat_; }
    FourCc Handler() const override { return recipe_.info.handler; }

    void Compress(const std::uint8_t* dib, std::int64_t position, bool forceKeyFrame,
                  const FrameSink& sink) override {
        TakeNextFrame();
        FillFrame(dib);
        frame_->pts = position;
        // With a fixed quantiser the MPEG-family encoders take it per frame.
        frame_->quality = context_->global_quality;
        frame_->pict_type = forceKeyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        Encode(frame_, sink);
    }

    void Drain(const FrameSink& sink) override {
        if (!drained_) {
            drained_ = true;
            Encode(nullptr, sink);
        }
    }

  private:
    // Frames are filled in turn, and a frame the encoder still references
    // when its turn comes gets a new one beside it, so the ring grows once
    // to what the encoder holds and no frame is ever copied or allocated
    // after that.
    void MakeFrames() {
        const std::size_t count = FramesToCycle(*context_);
        for (std::size_t i = 0; i < count; ++i) {
            frames_.push_back(MakeEncoderFrame(*context_));
        }
    }

    void TakeNextFrame() {
        if (av_frame_is_writable(frames_[nextFrame_].get()) == 0) {
            frames_.insert(frames_.begin() + static_cast<std::ptrdiff_t>(nextFrame_),
                           MakeEncoderFrame(*context_));
        }
        frame_ = frames_[nextFrame_].get();
        nextFrame_ = (nextFrame_ + 1) % frames_.size();
    }

    // The stored format has the stream's frame size: the encoder codes the
    // picture at exactly that size.
    void BuildStoredFormat() {
        const int bitCount =
            context_->bits_per_coded_sample > 0 ? context_->bits_per_coded_sample : 24;
        storedFormat_ = BitmapInfoHeader(
            {.width = format_.width,
             .height = format_.height,
             .bitCount = static_cast<std::uint16_t>(bitCount),
             .compression = recipe_.info.handler,  // the stream's handler, as readers expect
             .imageBytes = ToDword(std::uint64_t{static_cast<std::uint32_t>(format_.width)} *
                                       static_cast<std::uint32_t>(format_.height) *
                                       static_cast<std::uint32_t>(bitCount) / 8,
                                   "biSizeImage")});
        if (context_->extradata != nullptr && context_->extradata_size > 0) {
            const std::uint8_t* extradata = context_->extradata;
            const auto size = static_cast<std::size_t>(context_->extradata_size);
            const std::optional<Bytes> described =
                signal_ ? WithVideoSignal(extradata, size, *signal_) : std::nullopt;
            if (described) {
                storedFormat_.insert(storedFormat_.end(), described->begin(), described->end());
            } else {
                storedFormat_.insert(storedFormat_.end(), extradata, extradata + size);
            }
        }
    }

    void FillFrame(const std::uint8_t* dib) {
        CheckLibav(av_frame_make_writable(frame_), ErrorKind::OutOfMemory,
                   "Cannot reuse the frame");
        converter_->Convert(dib, format_.rowBytes, *frame_);
    }

    // Sends one frame (nullptr: end of stream) and hands every packet the
    // encoder has ready to the sink. EAGAIN: it wants more input; EOF: all out.
    void Encode(const AVFrame* frame, const FrameSink& sink) {
        CheckLibav(avcodec_send_frame(context_.get(), frame), ErrorKind::CompressorFailed,
                   "The encoder refused a frame");
        for (;;) {
            const int result = avcodec_receive_packet(context_.get(), packet_.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                return;
            }
            CheckLibav(result, ErrorKind::CompressorFailed, "The encoder failed");
            sink(Described());
            av_packet_unref(packet_.get());
        }
    }

    // The packet as the encoder made it, or with the colour description in
    // its headers where the encoder leaves it out (key frames repeat them).
    CompressedFrame Described() {
        CompressedFrame compressed{packet_->data, static_cast<std::uint32_t>(packet_->size),
                                   (packet_->flags & AV_PKT_FLAG_KEY) != 0, packet_->pts};
        if (signal_ && compressed.keyFrame) {
            if (std::optional<Bytes> described =
                    WithVideoSignal(compressed.data, compressed.size, *signal_)) {
                described_ = std::move(*described);
                compressed.data = described_.data();
                compressed.size = static_cast<std::uint32_t>(described_.size());
            }
        }
        return compressed;
    }

    const CompressorRecipe& recipe_;
    DibFrameFormat format_;
    CodecContextPtr context_;
    std::vector<FramePtr> frames_;
    std::size_t nextFrame_ = 0;
    AVFrame* frame_ = nullptr;  // the one being filled and sent
    PacketPtr packet_;
    std::unique_ptr<BandConverter> converter_;
    Bytes storedFormat_;
    std::optional<VideoSignal> signal_;
    Bytes described_;  // the last packet rewritten by Described
    bool drained_ = false;
};

}  // namespace

std::unique_ptr<FrameCompressor> MakeLibavCompressor(const CompressorRecipe& recipe,
                                                     const CompressionSettings& settings,
                                                     const DibFrameFormat& format,
                                                     const EncoderTuning& tuning) {
    return std::make_unique<LibavCompressor>(recipe, settings, format, tuning);
}

}  // namespace avi
