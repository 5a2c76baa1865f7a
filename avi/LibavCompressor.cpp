// Compression through libavcodec, after FFmpeg's encode_video.c: one
// function owns the send-frame / receive-packet exchange, draining is the
// same function fed no frame, the scaler is made once.
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "EncoderSetup.h"
#include "Error.h"
#include "FrameCompressor.h"
#include "LibavCheck.h"
#include "LibavCompressor.h"
#include "LibavHandles.h"
#include "RateCeiling.h"

namespace avi {
namespace {

class LibavCompressor final : public FrameCompressor {
  public:
    LibavCompressor(const CompressorRecipe& recipe, const CompressionSettings& settings,
                    const DibFrameFormat& format, const EncoderTuning& tuning)
        : recipe_(recipe), format_(format) {
        context_ = OpenEncoder(recipe.info, settings, format.width, format.height, tuning);
        MakeFrames();
        scaler_ = MakeFrameConverter(*context_, SourcePixels::Bgr24);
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
            storedFormat_.insert(storedFormat_.end(), context_->extradata,
                                 context_->extradata + context_->extradata_size);
        }
    }

    // The DIB is bottom-up: the scaler reads it from its last row with a
    // negative stride. Its vector code reads up to a few bytes past the end
    // of a row, which for every row but that first one is the next row's
    // memory; the first one is converted from a padded copy of itself, as a
    // slice of its own, since the DIB ends right after it.
    void FillFrame(const std::uint8_t* dib) {
        CheckLibav(av_frame_make_writable(frame_), ErrorKind::OutOfMemory,
                   "Cannot reuse the frame");
        const std::uint8_t* const lastRow =
            dib + static_cast<std::size_t>(format_.height - 1) * format_.rowBytes;
        paddedRow_.resize(format_.rowBytes + AV_INPUT_BUFFER_PADDING_SIZE);
        std::memcpy(paddedRow_.data(), lastRow, format_.rowBytes);
        const int strides[4] = {-static_cast<int>(format_.rowBytes), 0, 0, 0};
        const std::uint8_t* first[4] = {paddedRow_.data(), nullptr, nullptr, nullptr};
        int rows = sws_scale(scaler_.get(), first, strides, 0, 1, frame_->data, frame_->linesize);
        if (format_.height > 1) {
            const std::uint8_t* rest[4] = {lastRow - format_.rowBytes, nullptr, nullptr, nullptr};
            rows += sws_scale(scaler_.get(), rest, strides, 1, format_.height - 1, frame_->data,
                              frame_->linesize);
        }
        if (rows != format_.height) {
            throw Error(ErrorKind::CompressorFailed, "Cannot convert a frame for the encoder");
        }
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
            const CompressedFrame compressed{packet_->data,
                                             static_cast<std::uint32_t>(packet_->size),
                                             (packet_->flags & AV_PKT_FLAG_KEY) != 0, packet_->pts};
            sink(compressed);
            av_packet_unref(packet_.get());
        }
    }

    const CompressorRecipe& recipe_;
    DibFrameFormat format_;
    CodecContextPtr context_;
    std::vector<FramePtr> frames_;
    std::size_t nextFrame_ = 0;
    AVFrame* frame_ = nullptr;  // the one being filled and sent
    PacketPtr packet_;
    ScalerPtr scaler_;
    std::vector<std::uint8_t> paddedRow_;
    Bytes storedFormat_;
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
