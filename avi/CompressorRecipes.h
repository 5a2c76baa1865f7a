// How each compressor of the catalogue is made from libavcodec: the encoder,
// the pixel format it is fed, the frame-size granularity it demands and the
// settings that differ from one encoder to the next. Internal to the codec
// module; the program's view is Compressors.h.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avi/CodecOptions.h"
#include "avi/Compressors.h"
#include "avi/FrameCompressor.h"

namespace avi {

// What the encoder's key-frame interval counts.
enum class KeyInterval {
    Distance,       // from one key frame to the next (gop_size and keyint_min)
    FramesBetween,  // the frames between two key frames (Video 1's keyint_min)
};

// How a data rate is held over the quality (see RateCeiling.h).
enum class RateControl {
    None,                 // the encoder takes no data rate
    EncoderRetry,         // its own rate control re-encodes a frame that
                          // overflows the bucket at a coarser quantiser
    ReencodeOnOvershoot,  // its rate control is no pure ceiling: encode without
                          // one, and from the first frame that breaks the
                          // budget on, encode again with the encoder's bucket
};

// How the colour planes of a subsampled YUV format are thinned out
// (swscale's filters).
enum class ConversionFilter {
    Area,      // each colour sample the plain average of the pixels it stands for
    Bilinear,  // a tent over twice that width
};

// Where a subsampled colour sample sits among the brightness samples it
// stands for, as the stream declares it.
enum class ChromaSiting {
    Centre,  // in the middle of its 2 x 2 block (JPEG, MPEG-1)
    Left,    // beside its left column, between its two rows (MPEG-2, H.264's default)
};

// How an encoder's work is spread over threads. The file never depends on
// the machine: either the threads leave every byte as one thread writes it,
// or what they change is fixed by the frame size alone (countFor).
enum class Threading {
    None,         // the encoder has no threads (Video 1, Cinepak)
    Frames,       // libavcodec's frame threads: each frame coded whole, as one thread does
    FixedSlices,  // slice threads over countFor slices, however many threads run them
    FixedFrames,  // the encoder's own frame threads (x264's), countFor of them whatever
                  // the machine has: their number shapes the stream
};

// The RGB-to-YUV matrix.
enum class YuvMatrix {
    Bt601,
    Bt709,
};

// The conversion of 24-bit RGB rows to the encoder's pixel format. For YUV
// formats the stream is tagged with it where the codec can carry it.
struct FrameConversion {
    ConversionFilter filter = ConversionFilter::Bilinear;
    ChromaSiting siting = ChromaSiting::Centre;
    YuvMatrix matrix = YuvMatrix::Bt601;
    bool fullRange = false;  // JPEG's 0..255 luma instead of video's 16..235
};

struct CompressorRecipe {
    CompressorInfo info;
    const char* encoderName;  // libavcodec encoder; nullptr: frames are stored as they come
    const char* pixelFormat;  // libavutil pixel-format name the encoder is fed
    // Width and height must be multiples of this for pixelFormat. Frames are
    // never padded: a picture of another size changes what every reader shows.
    int sizeMultiple;
    QualityScale quality = QualityScale::None;
    KeyInterval keyInterval = KeyInterval::Distance;
    FrameConversion conversion{};
    // Anything but None exactly when info.usesDataRate.
    RateControl rateControl = RateControl::None;
    // Encoder options set before it opens, as "name=value" separated by ':'.
    const char* encoderOptions = "";
    // More of them that depend on the frame size, set after encoderOptions;
    // nullptr: none.
    std::string (*sizedOptions)(int width, int height) = nullptr;
    // Fed instead of pixelFormat when the frame size is not a multiple of
    // sizeMultiple: a format without chroma subsampling codes any size
    // exactly. nullptr: such sizes are refused.
    const char* exactSizePixelFormat = nullptr;
    // Readers known not to decode what this compressor writes, for About.
    const char* knownUnplayableBy = "";
    Threading threading = Threading::None;
    // FixedSlices: the slice count for frames of width x height, 0 leaving
    // it to the encoder; FixedFrames: the thread count.
    int (*countFor)(int width, int height) = nullptr;
};

// The recipe for handler, nullptr when the handler is unknown or its encoder
// is missing from the installed libavcodec.
const CompressorRecipe* FindRecipe(FourCc handler);

// "Full Frames (Uncompressed)": the compressor used for handler 0 and for
// handlers this build does not have.
const CompressorRecipe& FullFramesRecipe();

// The pixel format the recipe's encoder is fed for frames of width x
// height, nullptr when it cannot code that size exactly.
const char* PixelFormatFor(const CompressorRecipe& recipe, int width, int height);

// What the module serves behind AvailableCompressors, FrameSizeRefusal and
// AboutCompressor (Compressors.h).
const std::vector<CompressorInfo>& InstalledCompressors();
std::string FrameSizeRefusal(const CompressorRecipe& recipe, int width, int height);
CompressorAbout AboutInstalledCompressor(const CompressorInfo& compressor);

// threads: a thread count other than the compressor's own, for
// measurements and for checking that it changes no byte (EncoderTuning).
std::unique_ptr<FrameCompressor> MakeFrameCompressor(const CompressorRecipe& recipe,
                                                     const CompressionSettings& settings,
                                                     const DibFrameFormat& format,
                                                     std::optional<int> threads = std::nullopt);

}  // namespace avi
