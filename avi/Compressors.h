// The compressors this build offers, for the dialog, the command line and
// tests: what each one is, which of the common settings it takes, and which
// frame sizes it can code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "avi/FourCc.h"

namespace avi {

// A key-frame interval with no limit: key frames only where the encoder
// needs them (the first frame, scene cuts).
inline constexpr std::uint32_t kUnlimitedKeyInterval = 1u << 30;

struct CompressorInfo {
    FourCc handler = 0;          // as stored in the stream header and the format
    std::string displayName;     // as listed in the dialog
    bool usesQuality = false;    // the quality slider means something to it
    bool usesKeyFrames = false;  // it has inter frames, so a key-frame interval applies
    bool usesDataRate = false;   // it can aim at a data rate
    bool lossless = false;       // decoded frames equal the 24-bit input exactly
    // The longest key-frame interval the encoder takes as asked (MPEG-4
    // Part 2: 600); kUnlimitedKeyInterval when it has no limit; 0 when
    // usesKeyFrames is false. Without a chosen interval it gets this one.
    std::uint32_t longestKeyInterval = 0;
    // The quality still steers the encoder while a data rate is set, the
    // rate then being a ceiling. When false the rate alone steers it.
    bool qualityWithDataRate = false;
};

// "Full Frames (Uncompressed)" first, then every compressor that the
// installed libavcodec can encode with, in a fixed order. The compressors
// live in the codec module, loaded by the first call here or below; when it
// cannot be loaded the list is empty and CompressorsUnavailable says why.
const std::vector<CompressorInfo>& AvailableCompressors();

// Why there are no compressors ("the codec module libaviwriter-codecs.so
// could not be loaded: ..."); empty when the module is there. Loads it.
std::string CompressorsUnavailable();

// The entry for handler, nullptr when this build has no such compressor.
const CompressorInfo* FindCompressor(FourCc handler);

// Why the compressor cannot encode frames of width x height as they are
// ("needs a width and height divisible by 4"); empty when it can. The one
// rule for the dialog, the command line and the compressing stream: no
// frame is ever coded at another size than the stream's.
std::string FrameSizeRefusal(const CompressorInfo& compressor, int width, int height);

// Why the compressor cannot take a key frame at least every keyFrameEvery
// frames as asked ("takes a key-frame interval of at most 600 frames");
// empty when it can or when it has no key-frame interval. 0 asks for none.
std::string KeyIntervalRefusal(const CompressorInfo& compressor, std::uint32_t keyFrameEvery);

// Which of the common settings change what the encoder is asked to do, given
// whether a key-frame interval and a data rate are switched on. A setting
// that is not in effect keeps its value but is not passed on.
struct ControlsInEffect {
    bool quality = false;
    bool keyFrames = false;       // the switch for a key-frame interval
    bool keyFrameEvery = false;   // the interval itself
    bool dataRate = false;        // the switch for a data rate
    bool bytesPerSecond = false;  // the rate itself
};
ControlsInEffect ControlsInEffectFor(const CompressorInfo& compressor, bool keyFramesOn,
                                     bool dataRateOn);

// What the About box tells about a compressor.
struct CompressorAbout {
    std::string encoder;             // libavcodec's encoder name, e.g. "libx264"
    std::string encoderDescription;  // its long name
    std::string library;             // "libavcodec 59.37.100", the version running
    bool lossless = false;
    bool intraOnly = true;          // every frame a key frame
    std::string knownUnplayableBy;  // readers known not to decode it; empty if none
};
// Whether the compressor runs a libavcodec encoder; Full Frames stores the
// frames as they come.
bool HasEncoder(const CompressorInfo& compressor);

// The calls below take a compressor of AvailableCompressors(); they raise
// Error (NoCompressor) with CompressorsUnavailable's reason when there is
// none.

// For a compressor with an encoder; Full Frames has nothing to tell.
bool HasAbout(const CompressorInfo& compressor);
CompressorAbout AboutCompressor(const CompressorInfo& compressor);

}  // namespace avi
