// Compression through libavcodec, after FFmpeg's encode_video.c: one
// function owns the send-frame / receive-packet exchange, draining is the
// same function fed no frame, the scaler is made once.
#include <algorithm>
#include <string>
#include <string_view>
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
#include "LibavCompressor.h"
#include "LibavHandles.h"
#include "LibavLog.h"
#include "RateCeiling.h"

namespace avi {
namespace {

// The coarsest and finest fixed quantisers of the MPEG-family encoders, and
// the crf and qp range of x264 (0 would switch to a lossless profile that
// few decoders play).
constexpr int kCoarsestQuantiser = 31;
constexpr int kFinestQuantiser = 2;
constexpr double kPoorestX264 = 40.0;
constexpr double kFinestX264 = 10.0;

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

// Sets "name=value" pairs separated by ':' on the encoder, each on its
// common options or its own, whichever has it.
void SetEncoderOptions(const CompressorRecipe& recipe, std::string_view settings,
                       AVCodecContext& context) {
    while (!settings.empty()) {
        const std::size_t end = std::min(settings.find(':'), settings.size());
        const std::string pair(settings.substr(0, end));
        settings.remove_prefix(std::min(end + 1, settings.size()));
        const std::size_t equals = pair.find('=');
        const std::string name = pair.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : pair.substr(equals + 1);
        const int set = av_opt_set(&context, name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
        if (set < 0) {
            Fail(ErrorKind::CompressorFailed,
                 "Cannot set " + pair + " on the " + recipe.info.displayName + " encoder", set);
        }
    }
}

// The interval as asked, never one the encoder would change by itself.
int KeyIntervalOf(const CompressorRecipe& recipe, const CompressionSettings& settings) {
    const std::string refusal = KeyIntervalRefusal(recipe.info, settings.keyFrameEvery);
    if (!refusal.empty()) {
        throw Error(ErrorKind::BadParameter, recipe.info.displayName + " " + refusal);
    }
    const std::uint32_t interval =
        settings.keyFrameEvery > 0 ? settings.keyFrameEvery : recipe.info.longestKeyInterval;
    return static_cast<int>(interval);
}

// The compressor's own settings that are in effect; returns the scale that
// the quality goes through, which one of them may change.
QualityScale ApplyCodecChoices(const CompressorRecipe& recipe, const CodecChoices& asked,
                               bool qualityInEffect, AVCodecContext& context) {
    const FourCc handler = recipe.info.handler;
    const std::vector<CodecOption>& options = CodecOptionsOf(handler);
    const CodecChoices choices =
        asked.size() == options.size() ? asked : DefaultCodecChoices(handler);
    QualityScale scale = recipe.quality;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const auto& available = options[i].choices;
        const int index = choices[i];
        if (index < 0 || static_cast<std::size_t>(index) >= available.size() ||
            !CodecOptionInEffect(handler, choices, i, qualityInEffect)) {
            continue;
        }
        const CodecChoice& choice = available[static_cast<std::size_t>(index)];
        SetEncoderOptions(recipe, choice.encoderSettings, context);
        if (choice.quality) {
            scale = *choice.quality;
        }
    }
    return scale;
}

void SetX264Option(AVCodecContext& context, const char* name, const std::string& value) {
    Check(av_opt_set(context.priv_data, name, value.c_str(), 0), ErrorKind::CompressorFailed,
          "Cannot set the H.264 quality");
}

void ApplyQuality(QualityScale scale, std::uint32_t recordQuality, AVCodecContext& context) {
    const double quality = std::min(recordQuality, kMaxQuality) / double{kMaxQuality};
    const double x264Value = kPoorestX264 - (kPoorestX264 - kFinestX264) * quality;
    switch (scale) {
        case QualityScale::None:
            break;
        case QualityScale::ConstantRateFactor:
            SetX264Option(context, "crf", std::to_string(x264Value));
            break;
        case QualityScale::ConstantQuantiser:
            SetX264Option(context, "qp", std::to_string(static_cast<int>(x264Value + 0.5)));
            break;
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

// Maps the record's settings onto the codec's own controls, passing on only
// those in effect (ControlsInEffectFor): a setting the dialog greys out
// never reaches the encoder. Only the inter-frame codecs get a key-frame
// interval; the intra-only ones are held to every frame a key frame. A data
// rate does not replace the quality: it is a ceiling set over it when the
// encoder opens (ApplyRateCeiling).
void ApplySettings(const CompressorRecipe& recipe, const CompressionSettings& settings,
                   AVCodecContext& context) {
    context.max_b_frames = 0;  // AVI has no presentation times: no reordering
    const bool interFrames = recipe.info.usesKeyFrames;
    const int keyInterval = interFrames ? KeyIntervalOf(recipe, settings) : 1;
    context.gop_size = keyInterval;
    if (interFrames) {
        context.keyint_min =
            recipe.keyInterval == KeyInterval::FramesBetween ? keyInterval - 1 : keyInterval;
    }
    SetEncoderOptions(recipe, recipe.encoderOptions, context);

    const ControlsInEffect controls =
        ControlsInEffectFor(recipe.info, settings.keyFrameEvery > 0, settings.bytesPerSecond > 0);
    const QualityScale scale =
        ApplyCodecChoices(recipe, settings.codecChoices, controls.quality, context);
    if (controls.quality) {
        ApplyQuality(scale, settings.quality, context);
    }
}

class LibavCompressor final : public FrameCompressor {
  public:
    LibavCompressor(const CompressorRecipe& recipe, const CompressionSettings& settings,
                    const DibFrameFormat& format, const RateCeiling* ceiling)
        : recipe_(recipe), format_(format) {
        RouteLibavLog();
        const AVCodec* codec = avcodec_find_encoder_by_name(recipe.encoderName);
        if (codec == nullptr) {
            throw Error(ErrorKind::NoCompressor,
                        std::string("No encoder ") + recipe.encoderName + " in libavcodec");
        }
        const char* pixelFormat = PixelFormatFor(recipe, format.width, format.height);
        if (pixelFormat == nullptr) {
            throw Error(ErrorKind::BadFormat,
                        recipe.info.displayName + " " +
                            FrameSizeRefusal(recipe.info, format.width, format.height) + " (not " +
                            std::to_string(format.width) + " x " + std::to_string(format.height) +
                            ")");
        }
        pixelFormat_ = av_get_pix_fmt(pixelFormat);
        if (pixelFormat_ == AV_PIX_FMT_NONE) {
            throw Error(ErrorKind::NoCompressor,
                        std::string("No pixel format ") + pixelFormat + " in libavutil");
        }
        OpenCodec(*codec, settings, ceiling);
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
    void OpenCodec(const AVCodec& codec, const CompressionSettings& settings,
                   const RateCeiling* ceiling) {
        context_.reset(avcodec_alloc_context3(&codec));
        if (!context_) {
            throw Error(ErrorKind::OutOfMemory, "Cannot allocate an encoder");
        }
        context_->width = format_.width;
        context_->height = format_.height;
        context_->pix_fmt = pixelFormat_;
        context_->time_base =
            AVRational{static_cast<int>(settings.scale), static_cast<int>(settings.rate)};
        context_->framerate =
            AVRational{static_cast<int>(settings.rate), static_cast<int>(settings.scale)};
        context_->codec_tag = recipe_.info.handler;
        // Frame threads, as many as libavcodec picks for the machine, where
        // the encoder has them (x264 runs its own): they leave every frame's
        // bytes as one thread makes them. Slice threads are not used: they
        // cut each frame into one slice per thread, so the file would depend
        // on the machine's core count, and on small frames they cost more
        // than they gain (MPEG-4 at 384 x 288 on two cores: 1.76 s against
        // 1.36 s on one thread for 2,000 frames).
        context_->thread_count = 0;
        context_->thread_type = FF_THREAD_FRAME;
        if (recipe_.fullRangeYuv) {
            context_->color_range = AVCOL_RANGE_JPEG;
        }
        ApplySettings(recipe_, settings, *context_);
        if (ceiling != nullptr) {
            ApplyRateCeiling(*ceiling, *context_);  // last: it overrules thread settings
        }
        const int opened = avcodec_open2(context_.get(), &codec, nullptr);
        if (opened < 0) {
            Fail(ErrorKind::CompressorFailed,
                 "Cannot open the " + recipe_.info.displayName + " encoder", opened);
        }
    }

    // Encoders keep references to the frames they are given: frame threads
    // one per frame in flight, others the previous picture (FFV1) or their
    // reference pictures (the MPEG family). Frames are filled in turn, and a
    // frame still referenced when its turn comes gets a new one beside it,
    // so the ring grows once to what the encoder holds and no frame is ever
    // copied or allocated after that.
    void MakeFrames() {
        const bool frameThreads = (context_->active_thread_type & FF_THREAD_FRAME) != 0;
        const std::size_t count =
            frameThreads ? static_cast<std::size_t>(context_->thread_count) + 3 : 2;
        for (std::size_t i = 0; i < count; ++i) {
            frames_.push_back(MakeFrame());
        }
    }

    FramePtr MakeFrame() const {
        FramePtr frame(av_frame_alloc());
        if (!frame) {
            throw Error(ErrorKind::OutOfMemory, "Cannot allocate a frame");
        }
        frame->format = pixelFormat_;
        frame->width = format_.width;
        frame->height = format_.height;
        frame->color_range = context_->color_range;
        Check(av_frame_get_buffer(frame.get(), 0), ErrorKind::OutOfMemory,
              "Cannot allocate frame data");
        return frame;
    }

    void TakeNextFrame() {
        if (av_frame_is_writable(frames_[nextFrame_].get()) == 0) {
            frames_.insert(frames_.begin() + static_cast<std::ptrdiff_t>(nextFrame_), MakeFrame());
        }
        frame_ = frames_[nextFrame_].get();
        nextFrame_ = (nextFrame_ + 1) % frames_.size();
    }

    void MakeScaler() {
        // Exact rounding matters for the conversion to YUV; for RGB targets
        // swscale would turn it into an unsupported chroma mode.
        const bool toRgb = (av_pix_fmt_desc_get(pixelFormat_)->flags & AV_PIX_FMT_FLAG_RGB) != 0;
        const int flags = SWS_BILINEAR | (toRgb ? 0 : SWS_ACCURATE_RND);
        scaler_.reset(sws_getContext(format_.width, format_.height, AV_PIX_FMT_BGR24, format_.width,
                                     format_.height, pixelFormat_, flags, nullptr, nullptr,
                                     nullptr));
        if (!scaler_) {
            throw Error(ErrorKind::CompressorFailed, "Cannot convert frames for the encoder");
        }
        if (context_->color_range == AVCOL_RANGE_JPEG) {
            const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
            sws_setColorspaceDetails(scaler_.get(), coefficients, 1, coefficients, 1, 0, 1 << 16,
                                     1 << 16);
        }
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
             .imageBytes =
                 static_cast<std::uint32_t>(format_.width) * format_.height * bitCount / 8});
        if (context_->extradata != nullptr && context_->extradata_size > 0) {
            storedFormat_.insert(storedFormat_.end(), context_->extradata,
                                 context_->extradata + context_->extradata_size);
        }
    }

    // The DIB is bottom-up: the scaler reads it from its last row with a
    // negative stride.
    void FillFrame(const std::uint8_t* dib) {
        Check(av_frame_make_writable(frame_), ErrorKind::OutOfMemory, "Cannot reuse the frame");
        const std::uint8_t* planes[4] = {
            dib + static_cast<std::size_t>(format_.height - 1) * format_.rowBytes, nullptr, nullptr,
            nullptr};
        const int strides[4] = {-static_cast<int>(format_.rowBytes), 0, 0, 0};
        const int rows = sws_scale(scaler_.get(), planes, strides, 0, format_.height, frame_->data,
                                   frame_->linesize);
        if (rows != format_.height) {
            throw Error(ErrorKind::CompressorFailed, "Cannot convert a frame for the encoder");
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
    CodecContextPtr context_;
    std::vector<FramePtr> frames_;
    std::size_t nextFrame_ = 0;
    AVFrame* frame_ = nullptr;  // the one being filled and sent
    PacketPtr packet_;
    ScalerPtr scaler_;
    Bytes storedFormat_;
    bool drained_ = false;
};

}  // namespace

std::unique_ptr<FrameCompressor> MakeLibavCompressor(const CompressorRecipe& recipe,
                                                     const CompressionSettings& settings,
                                                     const DibFrameFormat& format,
                                                     const RateCeiling* ceiling) {
    return std::make_unique<LibavCompressor>(recipe, settings, format, ceiling);
}

}  // namespace avi
