#include "Compressors.h"

#include <array>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "CompressorRecipes.h"
#include "FourCC.h"

namespace avifile {
namespace {

// The fixed order of the dialog's list. Handler codes are the ones that
// readers recognise most widely; pixel formats are chosen so that the
// lossless codecs reproduce 24-bit input exactly.
const std::array<CompressorRecipe, 9> kRecipes{{
    {{MakeFourCC("DIB "), "Full Frames (Uncompressed)", false, false, false, true},
     nullptr,
     "bgr24",
     1},
    {{MakeFourCC("MJPG"), "Motion JPEG", true, false, true, false}, "mjpeg", "yuvj420p", 1},
    {{MakeFourCC("FFV1"), "FFV1 Lossless", false, false, false, true}, "ffv1", "bgr0", 1},
    {{MakeFourCC("HFYU"), "HuffYUV Lossless", false, false, false, true}, "huffyuv", "rgb24", 1},
    {{MakeFourCC("ULRG"), "Ut Video Lossless (RGB)", false, false, false, true},
     "utvideo",
     "gbrp",
     1},
    // x264 fed 4:2:0 stays in the profiles that every H.264 decoder plays;
    // 4:2:0 needs even sizes.
    {{MakeFourCC("H264"), "H.264 (x264)", true, true, true, false}, "libx264", "yuv420p", 2},
    {{MakeFourCC("XVID"), "MPEG-4 Part 2", true, true, true, false}, "mpeg4", "yuv420p", 2},
    // Both classic codecs work on 4 x 4 blocks.
    {{MakeFourCC("CRAM"), "Microsoft Video 1", false, true, false, false},
     "msvideo1",
     "rgb555le",
     4},
    {{MakeFourCC("cvid"), "Cinepak", false, true, false, false}, "cinepak", "rgb24", 4},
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

const CompressorRecipe* FindRecipe(FOURCC handler) {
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

const CompressorInfo* FindCompressor(FOURCC handler) {
    for (const CompressorInfo& info : AvailableCompressors()) {
        if (info.handler == handler) {
            return &info;
        }
    }
    return nullptr;
}

}  // namespace avifile
