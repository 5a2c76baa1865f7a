// The codec module's side of the seam: the table of the compressors'
// functions, under the one name the program looks up.
#include "CodecModule.h"
#include "CompressorRecipes.h"
#include "DataRateFloorMeasure.h"
#include "LibavLog.h"
#include "LibavSoundReaders.h"
#include "avi/CodecModuleBuild.h"

namespace avi {
namespace {

// A handler with no recipe still gets a compressor, made from the full-frames recipe rather than
// failing.
const CompressorRecipe& RecipeOrFullFrames(FourCc handler) {
    const CompressorRecipe* recipe = FindRecipe(handler);
    return recipe != nullptr ? *recipe : FullFramesRecipe();
}

// An empty string means no refusal, so a handler without a recipe refuses no frame size.
std::string RefusalFor(FourCc handler, int width, int height) {
    const CompressorRecipe* recipe = FindRecipe(handler);
    return recipe != nullptr ? FrameSizeRefusal(*recipe, width, height) : std::string();
}

// True only when a recipe exists and names an encoder.
bool EncoderFor(FourCc handler) {
    const CompressorRecipe* recipe = FindRecipe(handler);
    return recipe != nullptr && recipe->encoderName != nullptr;
}

std::unique_ptr<FrameCompressor> CompressorFor(FourCc handler, const CompressionSettings& settings,
                                               const DibFrameFormat& format) {
    return MakeFrameCompressor(RecipeOrFullFrames(handler), settings, format);
}

// stamp comes first so the program can compare build and layout before it reads any function
// pointer. The layout is SeamLayout() as compiled here, and the program checks it against its own.
const CodecModuleTable kTable{
    .stamp = {.build = AVIWRITER_CODEC_BUILD, .layout = SeamLayout()},
    .availableCompressors = InstalledCompressors,
    .frameSizeRefusal = RefusalFor,
    .hasEncoder = EncoderFor,
    .aboutCompressor = AboutInstalledCompressor,
    .setCodecLogSink = RouteLibavLogTo,
    .dataRateFloor = MeasureDataRateFloor,
    .makeFrameCompressor = CompressorFor,
    .openSoundFile = OpenSoundFileWithLibav,
    .makeMp3Encoder = MakeLibavMp3Encoder,
    .soundSupport = LibavSoundSupport,
};

}  // namespace
}  // namespace avi

// Exported with C linkage and default visibility so that dlsym finds it under
// kCodecModuleEntryName. Every call returns the same static table, which lives as long as the
// module stays loaded.
extern "C" __attribute__((visibility("default"))) const avi::CodecModuleTable*
aviwriter_codec_module() {
    return &avi::kTable;
}
