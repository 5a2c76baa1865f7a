// The compressors that run a libavcodec encoder. Internal to the core; the
// public way in is MakeFrameCompressor.
#pragma once

#include <memory>

#include "CompressorRecipes.h"
#include "EncoderSetup.h"
#include "FrameCompressor.h"

namespace avi {

// An encoder at the settings' quality and key-frame interval. The data rate
// of the settings is not looked at: tuning.ceiling, when given, is the
// bucket its own rate control keeps.
std::unique_ptr<FrameCompressor> MakeLibavCompressor(const CompressorRecipe& recipe,
                                                     const CompressionSettings& settings,
                                                     const DibFrameFormat& format,
                                                     const EncoderTuning& tuning);

}  // namespace avi
