// How a compressor's libavcodec encoder is set up: the codec context with
// its threads, options, quality and key frames; the frames it is fed; and
// the conversion of the caller's rows into them. The compressors use it,
// and so does every benchmark baseline that claims to do the same work, so
// that both always open the same encoder the same way.
#pragma once

#include <cstddef>
#include <optional>

#include "avi/Compressors.h"
#include "avi/FrameCompressor.h"
#include "avi/LibavHandles.h"
#include "avi/Mpeg4VideoSignal.h"

namespace avi {

struct RateCeiling;

// Choices beyond the compressor's settings.
struct EncoderTuning {
    // The bucket the encoder's own rate control keeps (RateCeiling.h); set
    // by the compressing stream when a data rate is asked for.
    const RateCeiling* ceiling = nullptr;
    // A thread count other than the compressor's own, for measurements that
    // compare thread counts; it changes no byte of the stream. Unset: as
    // many as libavcodec picks for the machine. Encoders that run on one
    // thread keep it, and so does x264, whose thread count shapes its
    // stream and is fixed by the frame size.
    std::optional<int> threads;
};

// Opens the encoder of compressor for frames of width x height at the
// settings' quality, key-frame interval, frame rate and codec choices. The
// settings' data rate is not looked at: tuning.ceiling carries it. Raises
// Error when the encoder is missing, cannot code the size or refuses a
// setting.
CodecContextPtr OpenEncoder(const CompressorInfo& compressor, const CompressionSettings& settings,
                            int width, int height, const EncoderTuning& tuning = {});

// The colour description that the encoder leaves out of its headers and
// that is written into them afterwards (WithVideoSignal): libavcodec's
// MPEG-4 video encoder says nothing of the colours of its YUV frames.
// Nothing for every other encoder.
std::optional<VideoSignal> HeaderVideoSignal(const AVCodecContext& encoder);

// A frame in the encoder's pixel format, size and colour tags, with its
// buffers allocated.
FramePtr MakeEncoderFrame(const AVCodecContext& encoder);

// How many frames to fill in turn so that the encoder rarely still holds
// the next one: one per frame thread in flight and its reference pictures.
std::size_t FramesToCycle(const AVCodecContext& encoder);

// The layouts frames arrive in.
enum class SourcePixels {
    Bgr24,     // 24-bit rows: blue, green, red
    Palette8,  // 8-bit indices; plane 1 holds 256 BGRA words
};

// The conversion of width x height rows of source into the encoder's
// frames, with the filter and colour details the compressors use; with
// rows, of a band that many rows high, converted as a picture of its own.
ScalerPtr MakeFrameConverter(const AVCodecContext& encoder, SourcePixels source, int rows = 0);

}  // namespace avi
