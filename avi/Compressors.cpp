#include "CompressorRecipes.h"

#include <array>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/version.h>
}

#include "FixedThreading.h"
#include "FourCc.h"
#include "LibavLog.h"

namespace avi {
namespace {

// libavcodec's MPEG-4 Part 2 encoder cuts longer intervals down to this.
constexpr std::uint32_t kMpeg4LongestKeyInterval = 600;

// The 4:2:0 compressors' colour planes: each sample the average of its
// 2 x 2 block, sited in its middle and said so in the stream. The readers
// that ignore the siting (ffmpeg's default conversion, GStreamer's
// videoconvert) repeat each sample over its block, for which the plain
// average is the best; mpv, which honours it, interpolates. testsrc2 at
// 640 x 360, RGB PSNR through ffmpeg / GStreamer / mpv, H.264 crf 17.5:
// bilinear 36.2 / 35.3 / 28.4 dB, bicubic 40.1 / 38.2 / 28.9, lanczos
// 40.9 / 38.7 / 29.0, area 43.6 / 40.1 / 29.3; left-sited area (H.264's
// default siting) 30.9 / 30.6 / 27.5. Motion JPEG and MPEG-4 Part 2 rank
// the same (bench/quality_table.py).
constexpr FrameConversion kAveragedColour{.filter = ConversionFilter::Area,
                                          .siting = ChromaSiting::Centre};
constexpr FrameConversion kFullRangeAveragedColour{
    .filter = ConversionFilter::Area, .siting = ChromaSiting::Centre, .fullRange = true};
// Cinepak's strips, set as both the fewest and the most it may try.
std::string CinepakStripOptions(int width, int height) {
    const std::string count = std::to_string(CinepakStripCount(width, height));
    return "min_strips=" + count + ":max_strips=" + count;
}

// The fixed order of the dialog's list. Handler codes are the ones that
// readers recognise most widely; pixel formats are chosen so that the
// lossless codecs reproduce 24-bit input exactly.
const std::array<CompressorRecipe, 9> kRecipes{{
    {.info = {.handler = MakeFourCc("DIB "),
              .displayName = "Full Frames (Uncompressed)",
              .lossless = true},
     .encoderName = nullptr,
     .pixelFormat = "bgr24",
     .sizeMultiple = 1},
    // 4:2:0 chroma needs even sizes: with an odd width the last chroma
    // column decodes visibly off (26 dB against 48 dB at an even width), so
    // odd sizes are coded 4:4:4, which every JPEG decoder takes. MJPEG
    // decoders assume full-range YUV and colour samples centred in their
    // block.
    {.info = {.handler = MakeFourCc("MJPG"),
              .displayName = "Motion JPEG",
              .usesQuality = true,
              .usesDataRate = true,
              .qualityWithDataRate = true},
     .encoderName = "mjpeg",
     .pixelFormat = "yuv420p",
     .sizeMultiple = 2,
     .quality = QualityScale::Quantiser,
     .conversion = kFullRangeAveragedColour,
     .rateControl = RateControl::EncoderRetry,
     .exactSizePixelFormat = "yuv444p",
     .threading = Threading::Frames},
    {.info = {.handler = MakeFourCc("FFV1"), .displayName = "FFV1 Lossless", .lossless = true},
     .encoderName = "ffv1",
     .pixelFormat = "bgr0",
     .sizeMultiple = 1,
     .threading = Threading::FixedSlices,
     .countFor = Ffv1SliceCount},
    {.info = {.handler = MakeFourCc("HFYU"), .displayName = "HuffYUV Lossless", .lossless = true},
     .encoderName = "huffyuv",
     .pixelFormat = "rgb24",
     .sizeMultiple = 1,
     .threading = Threading::Frames},
    {.info = {.handler = MakeFourCc("ULRG"),
              .displayName = "Ut Video Lossless (RGB)",
              .lossless = true},
     .encoderName = "utvideo",
     .pixelFormat = "gbrp",
     .sizeMultiple = 1,
     .knownUnplayableBy = "GStreamer 1.22 and VLC 3.0 (neither has a Ut Video RGB decoder)",
     .threading = Threading::Frames},
    // x264 fed 4:2:0 stays in the profiles that every H.264 decoder plays;
    // 4:2:0 needs even sizes, and 4:4:4 for odd ones would leave those
    // profiles, so odd sizes are refused.
    {.info = {.handler = MakeFourCc("H264"),
              .displayName = "H.264 (x264)",
              .usesQuality = true,
              .usesKeyFrames = true,
              .usesDataRate = true,
              .longestKeyInterval = kUnlimitedKeyInterval,
              .qualityWithDataRate = true},
     .encoderName = "libx264",
     .pixelFormat = "yuv420p",
     .sizeMultiple = 2,
     .quality = QualityScale::ConstantRateFactor,
     .conversion = kAveragedColour,
     .rateControl = RateControl::ReencodeOnOvershoot,
     .threading = Threading::FixedFrames,
     .countFor = X264ThreadCount},
    // The encoder takes only 4:2:0, and odd widths decode with a wrong last column.
    {.info = {.handler = MakeFourCc("XVID"),
              .displayName = "MPEG-4 Part 2",
              .usesQuality = true,
              .usesKeyFrames = true,
              .usesDataRate = true,
              .longestKeyInterval = kMpeg4LongestKeyInterval,
              .qualityWithDataRate = true},
     .encoderName = "mpeg4",
     .pixelFormat = "yuv420p",
     .sizeMultiple = 2,
     .quality = QualityScale::Quantiser,
     .conversion = kAveragedColour,
     .rateControl = RateControl::EncoderRetry,
     .threading = Threading::FixedSlices,
     .countFor = Mpeg4SliceCount},
    // Both classic codecs work on 4 x 4 blocks and refuse other sizes.
    // Video 1's 15-bit colour comes through swscale's YUV path, dithered;
    // the filter makes no difference there. Cutting each channel's low bits
    // straight from the 24-bit rows (SWS_POINT) is no better overall, RGB
    // PSNR and size against the dithered path: testsrc2 -0.11 dB, the grey
    // presets -0.05 dB, gradients with noise +0.26 dB, mandelbrot +2.2 dB
    // for 7.6 % more bytes. Cinepak is fed its own RGB byte order exactly
    // and converts to its colour space itself.
    {.info = {.handler = MakeFourCc("CRAM"),
              .displayName = "Microsoft Video 1",
              .usesKeyFrames = true,
              .longestKeyInterval = kUnlimitedKeyInterval},
     .encoderName = "msvideo1",
     .pixelFormat = "rgb555le",
     .sizeMultiple = 4,
     .keyInterval = KeyInterval::FramesBetween},
    // A fixed number of strips halves libavcodec's slow search over strip
    // counts at the same picture quality, for some 10% more bytes than its
    // default of trying one to three: as few as keep each strip under 64 KB
    // (one up to 512 x 384, two at 640 x 480, four at 1280 x 720).
    {.info = {.handler = MakeFourCc("cvid"),
              .displayName = "Cinepak",
              .usesKeyFrames = true,
              .longestKeyInterval = kUnlimitedKeyInterval},
     .encoderName = "cinepak",
     .pixelFormat = "rgb24",
     .sizeMultiple = 4,
     .sizedOptions = CinepakStripOptions},
}};

bool EncoderInstalled(const CompressorRecipe& recipe) {
    return recipe.encoderName == nullptr ||
           avcodec_find_encoder_by_name(recipe.encoderName) != nullptr;
}

std::vector<const CompressorRecipe*> InstalledRecipes() {
    RouteLibavLog();  // before anything of libav's can print
    std::vector<const CompressorRecipe*> installed;
    for (const CompressorRecipe& recipe : kRecipes) {
        if (EncoderInstalled(recipe)) {
            installed.push_back(&recipe);
        }
    }
    return installed;
}

const std::vector<const CompressorRecipe*>& Installed() {
    static const std::vector<const CompressorRecipe*> installed = InstalledRecipes();
    return installed;
}

bool Fits(int value, int multiple) {
    return value % multiple == 0;
}

std::string VersionText(unsigned version) {
    return std::to_string(AV_VERSION_MAJOR(version)) + "." +
           std::to_string(AV_VERSION_MINOR(version)) + "." +
           std::to_string(AV_VERSION_MICRO(version));
}

}  // namespace

const CompressorRecipe* FindRecipe(FourCc handler) {
    for (const CompressorRecipe* recipe : Installed()) {
        if (recipe->info.handler == handler) {
            return recipe;
        }
    }
    return nullptr;
}

const CompressorRecipe& FullFramesRecipe() {
    return kRecipes.front();
}

const char* PixelFormatFor(const CompressorRecipe& recipe, int width, int height) {
    if (Fits(width, recipe.sizeMultiple) && Fits(height, recipe.sizeMultiple)) {
        return recipe.pixelFormat;
    }
    return recipe.exactSizePixelFormat;
}

const std::vector<CompressorInfo>& InstalledCompressors() {
    static const std::vector<CompressorInfo> infos = [] {
        std::vector<CompressorInfo> list;
        for (const CompressorRecipe* recipe : Installed()) {
            list.push_back(recipe->info);
        }
        return list;
    }();
    return infos;
}

std::string FrameSizeRefusal(const CompressorRecipe& recipe, int width, int height) {
    if (PixelFormatFor(recipe, width, height) != nullptr) {
        return {};
    }
    return recipe.sizeMultiple == 2
               ? "needs an even width and height"
               : "needs a width and height divisible by " + std::to_string(recipe.sizeMultiple);
}

CompressorAbout AboutInstalledCompressor(const CompressorInfo& compressor) {
    CompressorAbout about;
    about.lossless = compressor.lossless;
    about.intraOnly = !compressor.usesKeyFrames;
    about.library = "libavcodec " + VersionText(avcodec_version());
    const CompressorRecipe* recipe = FindRecipe(compressor.handler);
    if (recipe == nullptr || recipe->encoderName == nullptr) {
        return about;
    }
    about.encoder = recipe->encoderName;
    if (const AVCodec* codec = avcodec_find_encoder_by_name(recipe->encoderName)) {
        about.encoderDescription = codec->long_name != nullptr ? codec->long_name : "";
    }
    about.knownUnplayableBy = recipe->knownUnplayableBy;
    return about;
}

}  // namespace avi
