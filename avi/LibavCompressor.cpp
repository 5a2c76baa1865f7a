// Compression through libavcodec, after FFmpeg's encode_video.c: one
// function owns the send-frame / receive-packet exchange, draining is the
// same function fed no frame, the scaler is made once.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "Error.h"
#include "FrameCompressor.h"

namespace avi {
namespace {

// The coarsest and finest fixed quantisers of the MPEG-family encoders, and
// the crf range of x264 (0 would switch to a lossless profile that few
// decoders play).
constexpr int kCoarsestQuantiser = 31;
constexpr int kFinestQuantiser = 2;
constexpr double kPoorestCrf = 40.0;
constexpr double kFinestCrf = 10.0;
// A bound far beyond any sensible interval that keeps it within int.
constexpr std::uint32_t kLongestKeyInterval = 100000;

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerDeleter {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

std::string LibavMessage(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

[[noreturn]] void Fail(ErrorKind kind, const std::string& what, int error) {
    throw Error(kind, what + ": " + LibavMessage(error));
}

// Takes a plain text so that a call that succeeds builds no string: every
// frame makes several.
void Check(int result, ErrorKind kind, const char* what) {
    if (result < 0) {
        Fail(kind, what, result);
    }
}

int RoundUp(int value, int multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

// Sets the recipe's fixed encoder options, "name=value" pairs separated by ':'.
void SetEncoderOptions(const CompressorRecipe& recipe, AVCodecContext& context) {
    const int set =
        av_opt_set_from_string(context.priv_data, recipe.encoderOptions, nullptr, "=", ":");
    if (set < 0) {
        Fail(ErrorKind::CompressorFailed,
             std::string("Cannot set ") + recipe.encoderOptions + " on the " +
                 recipe.info.displayName + " encoder",
             set);
    }
}

// Maps the record's quality (0..10000) and data rate onto the codec's own
// controls. Only the inter-frame codecs get a key-frame interval; the
// intra-only ones are held to every frame a key frame.
void ApplySettings(const CompressorRecipe& recipe, const CompressionSettings& settings,
                   AVCodecContext& context) {
    context.max_b_frames = 0;  // AVI has no presentation times: no reordering
    const int keyInterval =
        settings.keyFrameEvery > 0
            ? static_cast<int>(std::min(settings.keyFrameEvery, kLongestKeyInterval))
            : static_cast<int>(kDefaultKeyFrameEvery);
    context.gop_size = recipe.info.usesKeyFrames ? keyInterval : 1;
    if (recipe.info.usesKeyFrames) {
        context.keyint_min =
            recipe.keyInterval == KeyInterval::FramesBetween ? keyInterval - 1 : keyInterval;
    }
    SetEncoderOptions(recipe, context);

    const bool dataRate = recipe.info.usesDataRate && settings.bytesPerSecond > 0;
    if (dataRate) {
        // An average rate alone barely steers the MPEG-family rate control
        // over a short clip; a one-second buffer at that rate holds it there.
        const std::int64_t bitsPerSecond = std::int64_t{settings.bytesPerSecond} * 8;
        context.bit_rate = bitsPerSecond;
        context.rc_max_rate = bitsPerSecond;
        context.rc_buffer_size = static_cast<int>(std::min<std::int64_t>(bitsPerSecond, INT32_MAX));
        return;  // the rate, not the quality, steers the encoder
    }
    const double quality = std::min(settings.quality, kMaxQuality) / double{kMaxQuality};
    switch (recipe.quality) {
        case QualityScale::None:
            break;
        case QualityScale::ConstantRateFactor: {
            const std::string crf =
                std::to_string(kPoorestCrf - (kPoorestCrf - kFinestCrf) * quality);
            Check(av_opt_set(context.priv_data, "crf", crf.c_str(), 0), ErrorKind::CompressorFailed,
                  "Cannot set the H.264 quality");
            break;
        }
        case QualityScale::Quantiser: {
            // Finer steps towards the top, where the eye tells them apart
            // (7500 gives 4).
            const double coarseness = 1.0 - quality;
            const int quantiser =
                kFinestQuantiser +
                static_cast<int>((kCoarsestQuantiser - kFinestQuantiser) * coarseness * coarseness +
                                 0.5);
            context.flags |= AV_CODEC_FLAG_QSCALE;
            context.global_quality = quantiser * FF_QP2LAMBDA;
            break;
        }
    }
}

class LibavCompressor final : public FrameCompressor {
  public:
    LibavCompressor(const CompressorRecipe& recipe, const CompressionSettings& settings,
                    const DibFrameFormat& format)
        : recipe_(recipe), format_(format) {
        const AVCodec* codec = avcodec_find_encoder_by_name(recipe.encoderName);
        if (codec == nullptr) {
            throw Error(ErrorKind::NoCompressor,
                        std::string("No encoder ") + recipe.encoderName + " in libavcodec");
        }
        pixelFormat_ = av_get_pix_fmt(recipe.pixelFormat);
        if (pixelFormat_ == AV_PIX_FMT_NONE) {
            throw Error(ErrorKind::NoCompressor,
                        std::string("No pixel format ") + recipe.pixelFormat + " in libavutil");
        }
        codedWidth_ = RoundUp(format.width, recipe.sizeMultiple);
        codedHeight_ = RoundUp(format.height, recipe.sizeMultiple);
        OpenCodec(*codec, settings);
        MakeFrames();
        MakeScaler();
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
    void OpenCodec(const AVCodec& codec, const CompressionSettings& settings) {
        context_.reset(avcodec_alloc_context3(&codec));
        if (!context_) {
            throw Error(ErrorKind::OutOfMemory, "Cannot allocate an encoder");
        }
        context_->width = codedWidth_;
        context_->height = codedHeight_;
        context_->pix_fmt = pixelFormat_;
        context_->time_base =
            AVRational{static_cast<int>(settings.scale), static_cast<int>(settings.rate)};
        context_->framerate =
            AVRational{static_cast<int>(settings.rate), static_cast<int>(settings.scale)};
        context_->codec_tag = recipe_.info.handler;
        // As many threads as libavcodec picks for the machine, as the ffmpeg
        // command line runs its encoders: frame threads where the encoder
        // has them, else slice threads (x264 runs its own). Frame threads
        // leave every frame's bytes as one thread makes them.
        context_->thread_count = 0;
        if (recipe_.fullRangeYuv) {
            context_->color_range = AVCOL_RANGE_JPEG;
        }
        ApplySettings(recipe_, settings, *context_);
        const int opened = avcodec_open2(context_.get(), &codec, nullptr);
        if (opened < 0) {
            Fail(ErrorKind::CompressorFailed,
                 "Cannot open the " + recipe_.info.displayName + " encoder", opened);
        }
    }

    // Frame threads keep a reference to each frame they work on, at most
    // thread count + 2 of them: one frame more than that in turn means the
    // frame filled next is always free again, so no frame is copied or
    // allocated while frames are written.
    void MakeFrames() {
        const bool frameThreads = (context_->active_thread_type & FF_THREAD_FRAME) != 0;
        frames_.resize(frameThreads ? static_cast<std::size_t>(context_->thread_count) + 3 : 1);
        for (auto& frame : frames_) {
            frame.reset(av_frame_alloc());
            if (!frame) {
                throw Error(ErrorKind::OutOfMemory, "Cannot allocate a frame");
            }
            frame->format = pixelFormat_;
            frame->width = codedWidth_;
            frame->height = codedHeight_;
            frame->color_range = context_->color_range;
            Check(av_frame_get_buffer(frame.get(), 0), ErrorKind::OutOfMemory,
                  "Cannot allocate frame data");
        }
    }

    void TakeNextFrame() {
        frame_ = frames_[nextFrame_].get();
        nextFrame_ = (nextFrame_ + 1) % frames_.size();
    }

    void MakeScaler() {
        // Exact rounding matters for the conversion to YUV; for RGB targets
        // swscale would turn it into an unsupported chroma mode.
        const bool toRgb = (av_pix_fmt_desc_get(pixelFormat_)->flags & AV_PIX_FMT_FLAG_RGB) != 0;
        const int flags = SWS_BILINEAR | (toRgb ? 0 : SWS_ACCURATE_RND);
        scaler_.reset(sws_getContext(codedWidth_, codedHeight_, AV_PIX_FMT_BGR24, codedWidth_,
                                     codedHeight_, pixelFormat_, flags, nullptr, nullptr, nullptr));
        if (!scaler_) {
            throw Error(ErrorKind::CompressorFailed, "Cannot convert frames for the encoder");
        }
        if (context_->color_range == AVCOL_RANGE_JPEG) {
            const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
            sws_setColorspaceDetails(scaler_.get(), coefficients, 1, coefficients, 1, 0, 1 << 16,
                                     1 << 16);
        }
        if (codedWidth_ != format_.width || codedHeight_ != format_.height) {
            staging_.resize(static_cast<std::size_t>(codedWidth_) * 3 * codedHeight_);
        }
    }

    // The stored format describes the coded picture; its size is the frame
    // size rounded up to what the codec demands.
    void BuildStoredFormat() {
        const int bitCount =
            context_->bits_per_coded_sample > 0 ? context_->bits_per_coded_sample : 24;
        storedFormat_ = BitmapInfoHeader(
            {.width = codedWidth_,
             .height = codedHeight_,
             .bitCount = static_cast<std::uint16_t>(bitCount),
             .compression = recipe_.info.handler,  // the stream's handler, as readers expect
             .imageBytes = static_cast<std::uint32_t>(codedWidth_) * codedHeight_ * bitCount / 8});
        if (context_->extradata != nullptr && context_->extradata_size > 0) {
            storedFormat_.insert(storedFormat_.end(), context_->extradata,
                                 context_->extradata + context_->extradata_size);
        }
    }

    // The DIB is bottom-up: the scaler reads it from its last row with a
    // negative stride. A codec that needs a larger picture gets a top-down
    // copy whose extra columns and rows repeat the picture's edge.
    void FillFrame(const std::uint8_t* dib) {
        Check(av_frame_make_writable(frame_), ErrorKind::OutOfMemory, "Cannot reuse the frame");
        const std::uint8_t* source = nullptr;
        int stride = 0;
        if (staging_.empty()) {
            source = dib + static_cast<std::size_t>(format_.height - 1) * format_.rowBytes;
            stride = -static_cast<int>(format_.rowBytes);
        } else {
            PadIntoStaging(dib);
            source = staging_.data();
            stride = codedWidth_ * 3;
        }
        const std::uint8_t* planes[4] = {source, nullptr, nullptr, nullptr};
        const int strides[4] = {stride, 0, 0, 0};
        const int rows = sws_scale(scaler_.get(), planes, strides, 0, codedHeight_, frame_->data,
                                   frame_->linesize);
        if (rows != codedHeight_) {
            throw Error(ErrorKind::CompressorFailed, "Cannot convert a frame for the encoder");
        }
    }

    void PadIntoStaging(const std::uint8_t* dib) {
        const std::size_t stagingRow = static_cast<std::size_t>(codedWidth_) * 3;
        const std::size_t pictureRow = static_cast<std::size_t>(format_.width) * 3;
        for (int y = 0; y < codedHeight_; ++y) {
            const int sourceRow = format_.height - 1 - std::min(y, format_.height - 1);
            const std::uint8_t* from = dib + static_cast<std::size_t>(sourceRow) * format_.rowBytes;
            std::uint8_t* to = staging_.data() + static_cast<std::size_t>(y) * stagingRow;
            std::memcpy(to, from, pictureRow);
            for (std::size_t x = pictureRow; x < stagingRow; x += 3) {
                std::memcpy(to + x, from + pictureRow - 3, 3);
            }
        }
    }

    // Sends one frame (nullptr: end of stream) and hands every packet the
    // encoder has ready to the sink. EAGAIN: it wants more input; EOF: all out.
    void Encode(const AVFrame* frame, const FrameSink& sink) {
        Check(avcodec_send_frame(context_.get(), frame), ErrorKind::CompressorFailed,
              "The encoder refused a frame");
        for (;;) {
            const int result = avcodec_receive_packet(context_.get(), packet_.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                return;
            }
            Check(result, ErrorKind::CompressorFailed, "The encoder failed");
            const CompressedFrame compressed{packet_->data,
                                             static_cast<std::uint32_t>(packet_->size),
                                             (packet_->flags & AV_PKT_FLAG_KEY) != 0, packet_->pts};
            sink(compressed);
            av_packet_unref(packet_.get());
        }
    }

    const CompressorRecipe& recipe_;
    DibFrameFormat format_;
    AVPixelFormat pixelFormat_ = AV_PIX_FMT_NONE;
    int codedWidth_ = 0;
    int codedHeight_ = 0;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> context_;
    std::vector<std::unique_ptr<AVFrame, FrameDeleter>> frames_;
    std::size_t nextFrame_ = 0;
    AVFrame* frame_ = nullptr;  // the one being filled and sent
    std::unique_ptr<AVPacket, PacketDeleter> packet_;
    std::unique_ptr<SwsContext, ScalerDeleter> scaler_;
    std::vector<std::uint8_t> staging_;
    Bytes storedFormat_;
    bool drained_ = false;
};

}  // namespace

std::unique_ptr<FrameCompressor> MakeLibavCompressor(const CompressorRecipe& recipe,
                                                     const CompressionSettings& settings,
                                                     const DibFrameFormat& format) {
    return std::make_unique<LibavCompressor>(recipe, settings, format);
}

}  // namespace avi
