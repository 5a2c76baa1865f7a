// The objects behind PAVIFILE and PAVISTREAM handles and their reference
// counts. Internal to the AVI library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "avi/AviMuxer.h"
#include "avi/FrameCompressor.h"
#include "avi/OutputFile.h"
#include "platform/avifile/AviFile.h"

// A file being written. References: the caller's, and one per stream.
struct AviFileObject {
    ULONG references = 1;
    std::uint64_t riffSizeLimit = avi::kDefaultRiffSizeLimit;
    std::unique_ptr<avi::OutputFile> output;
    std::unique_ptr<avi::AviMuxer> muxer;  // made with the file's one stream
    bool discard = false;
    // A frame that could not be stored: the file is incomplete for good.
    HRESULT failure = AVIERR_OK;
    std::string failureMessage;
};

// Either a raw stream of a file or a compressing stream on a raw stream.
struct AviStreamObject {
    ULONG references = 1;
    AviFileObject* file = nullptr;      // a reference held on the file
    AviStreamObject* source = nullptr;  // compressing only: a reference held on its raw stream

    // Compressing streams only.
    const avi::CompressorRecipe* recipe = nullptr;
    avi::CompressionSettings settings;
    avi::Bytes inputFormat;  // the DIB header as set
    avi::DibFrameFormat frames;
    std::unique_ptr<avi::FrameCompressor> compressor;
    std::int64_t nextPosition = 0;

    bool Compressing() const { return source != nullptr; }
};
