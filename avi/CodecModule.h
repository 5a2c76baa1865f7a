// The seam between the program and the codec module: the compressors and
// everything of libav's live in a library of their own that the program
// opens the first time it needs a compressor, so that starting the window,
// --help and --version load none of libav. The module hands over one table
// of functions; the public calls (Compressors.h, DataRateFloor.h,
// CodecLog.h, FrameCompressor.h, SoundFile.h) go through it.
#pragma once

#include <array>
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

// What the program reads of a module's table before anything else, in the
// same place in every table a module of this program ever had.
struct CodecModuleStamp {
    // The build the module comes from: the program's version, "+", and a
    // hash of what decides the types passed through the table (the core's
    // headers, the compiler, its flags). The types are only the same within
    // one build; a module of an earlier version of this seam had the bare
    // version here.
    const char* build;
    // SeamLayout() (below) as the module was compiled; read only when build
    // is the program's.
    std::array<std::uint32_t, 16> layout;
};

struct CodecModuleTable {
    CodecModuleStamp stamp;  // first, always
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

// How this side's compiler lays out what crosses the table: the table
// itself and the types its functions take or return.
constexpr std::array<std::uint32_t, 16> SeamLayout() {
    return {sizeof(CodecModuleTable),
            alignof(CodecModuleTable),
            sizeof(std::string),
            alignof(std::string),
            sizeof(std::vector<CompressorInfo>),
            sizeof(CompressorInfo),
            alignof(CompressorInfo),
            sizeof(CompressorAbout),
            alignof(CompressorAbout),
            sizeof(CompressionSettings),
            alignof(CompressionSettings),
            sizeof(DibFrameFormat),
            alignof(DibFrameFormat),
            sizeof(std::unique_ptr<FrameCompressor>),
            sizeof(FourCc),
            sizeof(CodecLogSink)};
}

}  // namespace avi

extern "C" {
// The module's one exported symbol.
using AviwriterCodecModuleEntry = const avi::CodecModuleTable* (*)();
}
