#include "Compressors.h"

#include <array>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "CompressorRecipes.h"
#include "FourCc.h"

namespace avi {
namespace {

// The fixed order of the dialog's list. Handler codes are the ones that
// readers recognise most widely; pixel formats are chosen so that the
// lossless codecs reproduce 24-bit input exactly.
const std::array<CompressorRecipe, 9> kRecipes{{
    {.info = {MakeFourCc("DIB "), "Full Frames (Uncompressed)", false, false, false, true},
     .encoderName = nullptr,
     .pixelFormat = "bgr24",
     .sizeMultiple = 1},
    // 4:2:0 chroma needs even sizes: with an odd width the last chroma
    // column of Motion JPEG decodes visibly off. MJPEG decoders assume
    // full-range YUV.
    {.info = {MakeFourCc("MJPG"), "Motion JPEG", true, false, true, false},
     .encoderName = "mjpeg",
     .pixelFormat = "yuv420p",
     .sizeMultiple = 2,
     .quality = QualityScale::Quantiser,
     .fullRangeYuv = true,
     .rateControl = RateControl::EncoderRetry},
    {.info = {MakeFourCc("FFV1"), "FFV1 Lossless", false, false, false, true},
     .encoderName = "ffv1",
     .pixelFormat = "bgr0",
     .sizeMultiple = 1},
    {.info = {MakeFourCc("HFYU"), "HuffYUV Lossless", false, false, false, true},
     .encoderName = "huffyuv",
     .pixelFormat = "rgb24",
     .sizeMultiple = 1},
    {.info = {MakeFourCc("ULRG"), "Ut Video Lossless (RGB)", false, false, false, true},
     .encoderName = "utvideo",
     .pixelFormat = "gbrp",
     .sizeMultiple = 1},
    // x264 fed 4:2:0 stays in the profiles that every H.264 decoder plays;
    // 4:2:0 needs even sizes.
    {.info = {MakeFourCc("H264"), "H.264 (x264)", true, true, true, false},
     .encoderName = "libx264",
     .pixelFormat = "yuv420p",
     .sizeMultiple = 2,
     .quality = QualityScale::ConstantRateFactor,
     .rateControl = RateControl::ReencodeOnOvershoot},
    {.info = {MakeFourCc("XVID"), "MPEG-4 Part 2", true, true, true, false},
     .encoderName = "mpeg4",
     .pixelFormat = "yuv420p",
     .sizeMultiple = 2,
     .quality = QualityScale::Quantiser,
     .rateControl = RateControl::EncoderRetry},
    // Both classic codecs work on 4 x 4 blocks.
    {.info = {MakeFourCc("CRAM"), "Microsoft Video 1", false, true, false, false},
     .encoderName = "msvideo1",
     .pixelFormat = "rgb555le",
     .sizeMultiple = 4,
     .keyInterval = KeyInterval::FramesBetween},
    // One strip per frame halves libavcodec's slow codebook search at the
    // same picture quality, for some 10% more bytes.
    {.info = {MakeFourCc("cvid"), "Cinepak", false, true, false, false},
     .encoderName = "cinepak",
     .pixelFormat = "rgb24",
     .sizeMultiple = 4,
     .encoderOptions = "max_strips=1"},
}};

bool EncoderInstalled(const CompressorRecipe& recipe) {
    return recipe.encoderName == nullptr ||
           avcodec_find_encoder_by_name(recipe.encoderName) != nullptr;
}

std::vector<const CompressorRecipe*> InstalledRecipes() {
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

const std::vector<CompressorInfo>& AvailableCompressors() {
    static const std::vector<CompressorInfo> infos = [] {
        std::vector<CompressorInfo> list;
        for (const CompressorRecipe* recipe : Installed()) {
            list.push_back(recipe->info);
        }
        return list;
    }();
    return infos;
}

const CompressorInfo* FindCompressor(FourCc handler) {
    for (const CompressorInfo& info : AvailableCompressors()) {
        if (info.handler == handler) {
            return &info;
        }
    }
    return nullptr;
}

std::string FrameSizeRefusal(const CompressorInfo& compressor, int width, int height) {
    const CompressorRecipe* recipe = FindRecipe(compressor.handler);
    const int multiple = recipe != nullptr ? recipe->sizeMultiple : 1;
    if (width % multiple == 0 && height % multiple == 0) {
        return {};
    }
    return multiple == 2 ? "needs an even width and height"
                         : "needs a width and height divisible by " + std::to_string(multiple);
}

}  // namespace avi
