// The rules on a compressor's entry that need no codec: they hold for the
// dialog, the command line and the encoders alike.
#include "Compressors.h"

namespace avi {

std::string KeyIntervalRefusal(const CompressorInfo& compressor, std::uint32_t keyFrameEvery) {
    if (!compressor.usesKeyFrames || keyFrameEvery <= compressor.longestKeyInterval) {
        return {};
    }
    return "takes a key-frame interval of at most " +
           std::to_string(compressor.longestKeyInterval) + " frames";
}

ControlsInEffect ControlsInEffectFor(const CompressorInfo& compressor, bool keyFramesOn,
                                     bool dataRateOn) {
    ControlsInEffect controls;
    controls.dataRate = compressor.usesDataRate;
    controls.bytesPerSecond = compressor.usesDataRate && dataRateOn;
    controls.quality =
        compressor.usesQuality && (!controls.bytesPerSecond || compressor.qualityWithDataRate);
    controls.keyFrames = compressor.usesKeyFrames;
    controls.keyFrameEvery = compressor.usesKeyFrames && keyFramesOn;
    return controls;
}

}  // namespace avi
