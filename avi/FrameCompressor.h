// Turns 24-bit bottom-up DIB frames into the frames a stream stores. One
// implementation stores them as they come; the others run a libavcodec
// encoder (LibavCompressor.cpp), whose types stay out of this header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "avi/AviRecords.h"
#include "avi/CodecOptions.h"
#include "avi/Compressors.h"

namespace avi {

// The 24-bit DIB frames a compressing stream accepts.
struct DibFrameFormat {
    int width = 0;
    int height = 0;  // positive: bottom row first
    std::uint32_t rowBytes = 0;
    std::uint32_t imageBytes = 0;
};

// The quality scale of the settings, and the defaults where nobody chose.
inline constexpr std::uint32_t kMaxQuality = 10000;
inline constexpr std::uint32_t kDefaultQuality = 7500;
inline constexpr std::uint32_t kDefaultKeyFrameEvery = 25;  // one a second at 25 fps

// What the caller chose for a compressor.
struct CompressionSettings {
    std::uint32_t quality = 0;  // 0..kMaxQuality
    // A key frame at least every so many frames, at most the compressor's
    // longestKeyInterval; 0: none but the ones the encoder needs.
    std::uint32_t keyFrameEvery = 0;
    std::uint32_t bytesPerSecond = 0;  // 0: none; else a ceiling over the quality
    std::uint32_t rate = 25;           // frames per second as rate / scale
    std::uint32_t scale = 1;
    CodecChoices codecChoices;  // the compressor's own settings; empty: its defaults
};

// The settings a compressor gets when nobody changed any: the default
// quality and a key frame every 25 frames.
inline CompressionSettings DefaultCompressionSettings() {
    CompressionSettings settings;
    settings.quality = kDefaultQuality;
    settings.keyFrameEvery = kDefaultKeyFrameEvery;
    return settings;
}

struct CompressedFrame {
    const std::uint8_t* data;
    std::uint32_t size;
    bool keyFrame;
    std::int64_t position;  // the stream position of the frame it encodes
};

using FrameSink = std::function<void(const CompressedFrame&)>;

class FrameCompressor {
  public:
    virtual ~FrameCompressor() = default;

    // The stored format: a BITMAPINFOHEADER, then codec extra data if any.
    virtual const Bytes& StoredFormat() const = 0;
    // The code of the compressor in the stream header, 0 for frames stored
    // as DIBs ('00db' chunks rather than '00dc').
    virtual FourCc Handler() const = 0;

    // Compresses one frame of DibFrameFormat::imageBytes bytes. The sink gets
    // whatever frames the compressor gives back, which with a delay may be
    // earlier ones.
    virtual void Compress(const std::uint8_t* dib, std::int64_t position, bool forceKeyFrame,
                          const FrameSink& sink) = 0;
    // Hands the frames still held in the compressor to the sink.
    virtual void Drain(const FrameSink& sink) = 0;
};

// Checks the DIB header (BI_RGB, 24 bits, one plane, positive height and
// width) and describes its frames; Error of kind BadFormat otherwise.
DibFrameFormat ReadDibFrameFormat(const void* header, std::size_t headerSize);

// The compressor's frame compressor for frames of format (Compressors.h).
std::unique_ptr<FrameCompressor> MakeFrameCompressor(const CompressorInfo& compressor,
                                                     const CompressionSettings& settings,
                                                     const DibFrameFormat& format);

}  // namespace avi
