#include "EncoderSetup.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "CompressorRecipes.h"
#include "Error.h"
#include "LibavCheck.h"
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
            FailWithLibav(ErrorKind::CompressorFailed,
                          "Cannot set " + pair + " on the " + recipe.info.displayName + " encoder",
                          set);
        }
    }
}

// Threads as many as libavcodec picks for the machine, or as tuning says,
// wherever they cannot change the stream; libavcodec's slice threads would
// cut a frame into one slice per thread, so the slice count is set apart
// from them.
void SetThreads(const CompressorRecipe& recipe, const EncoderTuning& tuning,
                AVCodecContext& context) {
    const int count =
        recipe.countFor != nullptr ? recipe.countFor(context.width, context.height) : 0;
    switch (recipe.threading) {
        case Threading::None:
            context.thread_count = 1;
            break;
        case Threading::Frames:
            context.thread_type = FF_THREAD_FRAME;
            context.thread_count = tuning.threads.value_or(0);
            break;
        case Threading::FixedSlices:
            context.thread_type = FF_THREAD_SLICE;
            context.thread_count = tuning.threads.value_or(0);
            context.slices = count;
            break;
        case Threading::FixedFrames:
            // Left to x264, the count would follow the CPUs the process may
            // run on (one and a half per CPU), and so would the stream.
            context.thread_type = FF_THREAD_FRAME;
            context.thread_count = count;
            break;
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
    CheckLibav(av_opt_set(context.priv_data, name, value.c_str(), 0), ErrorKind::CompressorFailed,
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
    if (recipe.sizedOptions != nullptr) {
        SetEncoderOptions(recipe, recipe.sizedOptions(context.width, context.height), context);
    }

    const ControlsInEffect controls =
        ControlsInEffectFor(recipe.info, settings.keyFrameEvery > 0, settings.bytesPerSecond > 0);
    const QualityScale scale =
        ApplyCodecChoices(recipe, settings.codecChoices, controls.quality, context);
    if (controls.quality) {
        ApplyQuality(scale, settings.quality, context);
    }
}

// FFV1 version 3 has no slice layout for a frame one pixel wide and more
// than one high; version 1, one slice, codes it and is read wherever
// version 3 is.
void FitFfv1ToNarrowFrames(const CompressorRecipe& recipe, AVCodecContext& context) {
    constexpr int kVersion1 = 1;
    constexpr int kVersion3 = 3;
    if (std::string_view(recipe.encoderName) == "ffv1" && context.level == kVersion3 &&
        context.width == 1 && context.height > 1) {
        context.level = kVersion1;
        context.slices = 0;
    }
}

const CompressorRecipe& EncodingRecipe(const CompressorInfo& compressor) {
    const CompressorRecipe* recipe = FindRecipe(compressor.handler);
    if (recipe == nullptr || recipe->encoderName == nullptr) {
        throw Error(ErrorKind::NoCompressor, compressor.displayName + " has no encoder");
    }
    return *recipe;
}

AVPixelFormat EncoderPixelFormat(const CompressorRecipe& recipe, int width, int height) {
    const char* name = PixelFormatFor(recipe, width, height);
    if (name == nullptr) {
        throw Error(ErrorKind::BadFormat,
                    recipe.info.displayName + " " + FrameSizeRefusal(recipe, width, height) +
                        " (not " + std::to_string(width) + " x " + std::to_string(height) + ")");
    }
    const AVPixelFormat format = av_get_pix_fmt(name);
    if (format == AV_PIX_FMT_NONE) {
        throw Error(ErrorKind::NoCompressor,
                    std::string("No pixel format ") + name + " in libavutil");
    }
    return format;
}

bool IsRgb(AVPixelFormat format) {
    return (av_pix_fmt_desc_get(format)->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

bool HasSubsampledChroma(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor->log2_chroma_w > 0 || descriptor->log2_chroma_h > 0;
}

// The conversion of the compressor whose handler the encoder carries; the
// compressors' default for an encoder opened some other way.
FrameConversion ConversionFor(const AVCodecContext& encoder) {
    const CompressorRecipe* recipe = FindRecipe(encoder.codec_tag);
    return recipe != nullptr ? recipe->conversion : FrameConversion{};
}

// The colours of a YUV stream as the conversion makes them, for encoders
// that write them into the stream (H.264's VUI) and for readers that
// honour them. Untagged, readers guess the matrix from the frame size: mpv
// and GStreamer decode BT.601 frames of 1920 x 1080 as BT.709 (saturated
// green shown as 216 instead of 255).
void TagColours(const FrameConversion& conversion, const AVCodec& codec, AVCodecContext& context) {
    if (IsRgb(context.pix_fmt)) {
        return;
    }
    context.color_range = conversion.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    context.colorspace =
        conversion.matrix == YuvMatrix::Bt709 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
    // The pictures are sRGB, whose primaries are BT.709's. Their transfer
    // curve is left unsaid: tagged as sRGB, mpv re-maps it for a video
    // display (mid grey 128 shown as 135); untagged, every reader shows the
    // values as they are.
    context.color_primaries = AVCOL_PRI_BT709;
    if (!HasSubsampledChroma(context.pix_fmt)) {
        return;
    }
    const bool left = conversion.siting == ChromaSiting::Left;
    context.chroma_sample_location = left ? AVCHROMA_LOC_LEFT : AVCHROMA_LOC_CENTER;
    // libavcodec 5.1 hands x264 the range and the matrix but not the siting
    // (chroma_loc_type: 0 left, 1 centre), so x264 is told itself.
    if (std::string_view(codec.name) == "libx264") {
        CheckLibav(
            av_opt_set(context.priv_data, "x264-params", left ? "chromaloc=0" : "chromaloc=1", 0),
            ErrorKind::CompressorFailed, "Cannot set the H.264 chroma siting");
    }
}

int ScalerFilterFlags(ConversionFilter filter) {
    switch (filter) {
        case ConversionFilter::Area:
            return SWS_AREA;
        case ConversionFilter::Bilinear:
            return SWS_BILINEAR;
    }
    return SWS_BILINEAR;
}

void SetScalerOption(SwsContext& scaler, const char* name, std::int64_t value) {
    CheckLibav(av_opt_set_int(&scaler, name, value, 0), ErrorKind::CompressorFailed,
               "Cannot set up the conversion of frames for the encoder");
}

// swscale's positions are in 1/256 of a brightness sample from the block's
// top-left sample.
constexpr int kHalfSample = 128;

// The scaler's options for a conversion to a YUV format: exact rounding,
// the range (an RGB source is always full range) and, where the colour
// planes are subsampled, the stream's siting. A colour plane of full size
// sits on the brightness samples whatever the siting says: given a centred
// position, swscale would shift it by half a pixel.
void SetYuvTarget(const FrameConversion& conversion, AVPixelFormat target, int& flags,
                  SwsContext& scaler) {
    flags |= SWS_ACCURATE_RND;
    SetScalerOption(scaler, "dst_range", conversion.fullRange ? 1 : 0);
    if (!HasSubsampledChroma(target)) {
        return;
    }
    if (conversion.siting == ChromaSiting::Left) {
        // Without it swscale averages pixel pairs before it filters, which
        // leaves a left-sited sample a quarter of a pixel off.
        flags |= SWS_FULL_CHR_H_INP;
    }
    SetScalerOption(scaler, "dst_h_chr_pos",
                    conversion.siting == ChromaSiting::Left ? 0 : kHalfSample);
    SetScalerOption(scaler, "dst_v_chr_pos", kHalfSample);
}

}  // namespace

CodecContextPtr OpenEncoder(const CompressorInfo& compressor, const CompressionSettings& settings,
                            int width, int height, const EncoderTuning& tuning) {
    RouteLibavLog();
    const CompressorRecipe& recipe = EncodingRecipe(compressor);
    const AVCodec* codec = avcodec_find_encoder_by_name(recipe.encoderName);
    if (codec == nullptr) {
        throw Error(ErrorKind::NoCompressor,
                    std::string("No encoder ") + recipe.encoderName + " in libavcodec");
    }
    const AVPixelFormat pixelFormat = EncoderPixelFormat(recipe, width, height);
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) {
        throw Error(ErrorKind::OutOfMemory, "Cannot allocate an encoder");
    }
    context->width = width;
    context->height = height;
    context->pix_fmt = pixelFormat;
    context->time_base =
        AVRational{static_cast<int>(settings.scale), static_cast<int>(settings.rate)};
    context->framerate =
        AVRational{static_cast<int>(settings.rate), static_cast<int>(settings.scale)};
    context->codec_tag = recipe.info.handler;
    SetThreads(recipe, tuning, *context);
    TagColours(recipe.conversion, *codec, *context);
    ApplySettings(recipe, settings, *context);
    FitFfv1ToNarrowFrames(recipe, *context);
    if (tuning.ceiling != nullptr) {
        ApplyRateCeiling(*tuning.ceiling, *context);  // last: it overrules thread settings
    }
    const int opened = avcodec_open2(context.get(), codec, nullptr);
    if (opened < 0) {
        FailWithLibav(ErrorKind::CompressorFailed,
                      "Cannot open the " + recipe.info.displayName + " encoder", opened);
    }
    return context;
}

std::optional<VideoSignal> HeaderVideoSignal(const AVCodecContext& encoder) {
    if (encoder.codec_id != AV_CODEC_ID_MPEG4 || IsRgb(encoder.pix_fmt)) {
        return std::nullopt;
    }
    return VideoSignal{.fullRange = encoder.color_range == AVCOL_RANGE_JPEG,
                       .primaries = static_cast<std::uint8_t>(encoder.color_primaries),
                       .transfer = static_cast<std::uint8_t>(encoder.color_trc),
                       .matrix = static_cast<std::uint8_t>(encoder.colorspace)};
}

FramePtr MakeEncoderFrame(const AVCodecContext& encoder) {
    FramePtr frame(av_frame_alloc());
    if (!frame) {
        throw Error(ErrorKind::OutOfMemory, "Cannot allocate a frame");
    }
    frame->format = encoder.pix_fmt;
    frame->width = encoder.width;
    frame->height = encoder.height;
    frame->color_range = encoder.color_range;
    frame->colorspace = encoder.colorspace;
    frame->color_primaries = encoder.color_primaries;
    frame->chroma_location = encoder.chroma_sample_location;
    CheckLibav(av_frame_get_buffer(frame.get(), 0), ErrorKind::OutOfMemory,
               "Cannot allocate frame data");
    return frame;
}

// Encoders keep references to the frames they are given: frame threads one
// per frame in flight, others the previous picture (FFV1) or their
// reference pictures (the MPEG family).
std::size_t FramesToCycle(const AVCodecContext& encoder) {
    const bool frameThreads = (encoder.active_thread_type & FF_THREAD_FRAME) != 0;
    return frameThreads ? static_cast<std::size_t>(encoder.thread_count) + 3 : 2;
}

ScalerPtr MakeFrameConverter(const AVCodecContext& encoder, SourcePixels source, int rows) {
    const int height = rows > 0 ? rows : encoder.height;
    const FrameConversion conversion = ConversionFor(encoder);
    ScalerPtr scaler(sws_alloc_context());
    if (!scaler) {
        throw Error(ErrorKind::OutOfMemory, "Cannot allocate the conversion of frames");
    }
    SetScalerOption(*scaler, "srcw", encoder.width);
    SetScalerOption(*scaler, "srch", height);
    SetScalerOption(*scaler, "src_format",
                    source == SourcePixels::Palette8 ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_BGR24);
    SetScalerOption(*scaler, "dstw", encoder.width);
    SetScalerOption(*scaler, "dsth", height);
    SetScalerOption(*scaler, "dst_format", encoder.pix_fmt);
    // Exact rounding is for YUV targets only: for RGB ones swscale would
    // turn it into an unsupported chroma mode.
    const bool toYuv = !IsRgb(encoder.pix_fmt);
    int flags = ScalerFilterFlags(conversion.filter);
    if (toYuv) {
        SetYuvTarget(conversion, encoder.pix_fmt, flags, *scaler);
    }
    SetScalerOption(*scaler, "sws_flags", flags);
    CheckLibav(sws_init_context(scaler.get(), nullptr, nullptr), ErrorKind::CompressorFailed,
               "Cannot convert frames for the encoder");
    if (toYuv && conversion.matrix != YuvMatrix::Bt601) {  // BT.601 is swscale's own
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
        CheckLibav(sws_setColorspaceDetails(scaler.get(), coefficients, 1, coefficients,
                                            conversion.fullRange ? 1 : 0, 0, 1 << 16, 1 << 16),
                   ErrorKind::CompressorFailed, "Cannot convert frames to the encoder's colours");
    }
    return scaler;
}

}  // namespace avi
