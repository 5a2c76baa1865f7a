// The seam between the program and the codec module: the compressors and
// everything of libav's live in a library of their own that the program
// opens the first time it needs a compressor, so that starting the window,
// --help and --version load none of libav. The module hands over one table
// of functions; the public calls (Compressors.h, DataRateFloor.h,
// CodecLog.h, FrameCompressor.h, SoundFile.h) go through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avi/CodecLog.h"
#include "avi/Compressors.h"
#include "avi/FrameCompressor.h"
#include "avi/SoundFile.h"

namespace avi {

// The module's file name, found through the program's run path: beside the
// program in the build, in <prefix>/lib/aviwriter once installed.
inline constexpr char kCodecModuleName[] = "libaviwriter-codecs.so";
inline constexpr char kCodecModuleEntryName[] = "aviwriter_codec_module";

struct CodecModuleTable {
    // The version of the program the module was built with: the types
    // passed through the table are only the same within one build.
    const char* programVersion;
    const std::vector<CompressorInfo>& (*availableCompressors)();
    std::string (*frameSizeRefusal)(FourCc handler, int width, int height);
    bool (*hasEncoder)(FourCc handler);
    CompressorAbout (*aboutCompressor)(const CompressorInfo& compressor);
    void (*setCodecLogSink)(CodecLogSink sink);
    std::uint32_t (*dataRateFloor)(FourCc handler, int width, int height, std::uint32_t rate,
                                   std::uint32_t scale, const std::uint8_t* picture);
    std::unique_ptr<FrameCompressor> (*makeFrameCompressor)(FourCc handler,
                                                            const CompressionSettings& settings,
                                                            const DibFrameFormat& format);
    std::unique_ptr<SoundReader> (*openSoundFile)(const std::string& path, SoundReading reading);
    std::unique_ptr<SoundEncoder> (*makeMp3Encoder)(std::uint32_t sampleRate,
                                                    std::uint16_t channels);
    SoundSupport (*soundSupport)();
};

}  // namespace avi

extern "C" {
// The module's one exported symbol.
using AviwriterCodecModuleEntry = const avi::CodecModuleTable* (*)();
}
