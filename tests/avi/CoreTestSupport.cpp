/*
 * Test helpers that write AVI files through the core the way the application does. VideoStream and
 * Settings build the stream header and compression settings. CompressedFile joins a file, a muxer
 * and a frame compressor, and each compressed frame goes from the compressor's callback into the
 * muxer. WriteCompressed feeds frames in order and then calls Finish. KindRaised turns a thrown
 * avi::Error into its kind.
 */
#include "CoreTestSupport.h"

#include "avi/CompressorRecipes.h"
#include "avi/FourCc.h"

namespace coretest {
namespace {

// A handler this build lacks falls back to the Full Frames recipe, so the file is still written,
// uncompressed.
const avi::CompressorRecipe& RecipeOf(avi::FourCc handler) {
    const avi::CompressorRecipe* recipe = avi::FindRecipe(handler);
    return recipe != nullptr ? *recipe : avi::FullFramesRecipe();
}

// Rows are padded to DibRowBytes (a 37-pixel row of 111 bytes becomes 112), and the image size is
// the padded row times the height.
avi::DibFrameFormat DibFormat(int width, int height) {
    const std::uint32_t rowBytes = testsupport::DibRowBytes(width);
    return {width, height, rowBytes, rowBytes * static_cast<std::uint32_t>(height)};
}

}  // namespace

avi::StreamDescription VideoStream(int width, int height) {
    avi::StreamDescription stream;
    stream.type = avi::MakeFourCc("vids");
    stream.scale = 1;
    stream.rate = 25;
    stream.frame[2] = static_cast<std::int16_t>(width);
    stream.frame[3] = static_cast<std::int16_t>(height);
    return stream;
}

avi::CompressionSettings Settings(std::uint32_t quality, std::uint32_t keyFrameEvery) {
    avi::CompressionSettings settings;
    settings.quality = quality;
    settings.keyFrameEvery = keyFrameEvery;
    return settings;
}

CompressedFile::CompressedFile(const std::string& path, int width, int height, avi::FourCc handler,
                               const avi::CompressionSettings& settings,
                               const avi::MuxerLimits& limits)
    : file_(path),
      muxer_(file_, VideoStream(width, height), limits),
      compressor_(avi::MakeFrameCompressor(RecipeOf(handler), settings, DibFormat(width, height))) {
    // The muxer gets the stored format before any frame. The handler is set only when nonzero,
    // because uncompressed frames report 0.
    muxer_.SetFormat(compressor_->StoredFormat());
    if (compressor_->Handler() != 0) {
        muxer_.SetHandler(compressor_->Handler());
    }
}

void CompressedFile::Write(const testsupport::DibFrame& frame, std::int64_t position) {
    compressor_->Compress(frame.data(), position, false,
                          [this](const avi::CompressedFrame& out) { Store(out); });
}

void CompressedFile::Finish() {
    // Drain must come before the muxer finishes, so that frames the encoder still holds reach the
    // file first.
    compressor_->Drain([this](const avi::CompressedFrame& out) { Store(out); });
    muxer_.Finish();
    file_.Complete();
}

void CompressedFile::Store(const avi::CompressedFrame& frame) {
    muxer_.WriteFrame(static_cast<std::uint32_t>(frame.position), frame.data, frame.size,
                      frame.keyFrame);
}

void WriteCompressed(const std::string& path, const std::vector<testsupport::DibFrame>& frames,
                     int width, int height, avi::FourCc handler,
                     const avi::CompressionSettings& settings, const avi::MuxerLimits& limits) {
    CompressedFile file(path, width, height, handler, settings, limits);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        file.Write(frames[i], static_cast<std::int64_t>(i));
    }
    file.Finish();
}

// Only avi::Error is caught. Other exceptions propagate, and a body that returns normally gives
// nullopt.
std::optional<avi::ErrorKind> KindRaised(const std::function<void()>& body) {
    try {
        body();
    } catch (const avi::Error& error) {
        return error.Kind();
    }
    return std::nullopt;
}

}  // namespace coretest
