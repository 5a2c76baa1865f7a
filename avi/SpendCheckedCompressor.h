// Holds a data rate for encoders whose own rate control is no pure ceiling.
// Internal to the core.
#pragma once

#include <memory>
#include <optional>

#include "CompressorRecipes.h"
#include "FrameCompressor.h"

namespace avi {

// Encodes at the settings' quality with no rate at all, and checks each frame
// it gives back against the stream's budget before passing it on. The first
// frame that would break the budget is thrown away, and a fresh encoder with
// the bucket of the budget left takes over from that frame: it is given
// again every frame that was not yet written. So a rate the quality never
// reaches leaves the output exactly as without a rate.
// threads: as EncoderTuning::threads.
std::unique_ptr<FrameCompressor> MakeSpendCheckedCompressor(const CompressorRecipe& recipe,
                                                            const CompressionSettings& settings,
                                                            const DibFrameFormat& format,
                                                            std::optional<int> threads);

}  // namespace avi
