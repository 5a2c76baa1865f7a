// The objects behind PAVIFILE and PAVISTREAM handles, the frames written to
// them, and their reference counts: the last release of a file completes it.
// Internal to the AVI library.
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
    bool sound = false;                 // the file's sound stream, stored as it is written

    // Compressing streams only.
    const avi::CompressorInfo* compressorInfo = nullptr;
    avi::CompressionSettings settings;
    avi::Bytes inputFormat;  // the DIB header as set
    avi::DibFrameFormat frames;
    std::unique_ptr<avi::FrameCompressor> compressor;
    std::int64_t nextPosition = 0;

    bool Compressing() const { return source != nullptr; }
};

struct Library;

// Refuses a file that a failure or a discard has doomed.
void RequireSoundFile(const AviFileObject& file);

// Stores one frame at position; a frame the disk refuses dooms the file.
void WriteRawFrame(AviStreamObject& raw, std::uint32_t position, const void* data,
                   std::uint32_t size, bool keyFrame);

// Hands samples blocks of sound at position to the file's sound stream; a
// block the disk refuses dooms the file.
void WriteRawSound(AviStreamObject& raw, std::uint64_t position, const void* data,
                   std::uint32_t size, std::uint32_t samples);

// Compresses one frame at position into the compressing stream's source, or
// with drain the frames its compressor still holds; returns the bytes
// stored. A frame lost inside the codec dooms the file.
std::uint32_t CompressInto(AviStreamObject& compressing, const std::uint8_t* frame,
                           std::int64_t position, bool keyFrame, bool drain);

// Release one reference. A file's last reference completes it (or removes
// it, when it was discarded or failed); what made the completion fail is
// thrown. A stream's last release drains its compressor and releases what
// it holds; a completion that fails there is recorded as the library's last
// error, since the release has no result to carry it.
void DropFileReference(Library& library, AviFileObject& file);
void DropStreamReference(Library& library, AviStreamObject& stream);
