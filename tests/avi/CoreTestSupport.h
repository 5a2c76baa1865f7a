// Shared pieces of the core's tests: files written the way the AVI library
// writes them, without its handles (frames compressed by a compressor of the
// catalogue, muxed into an output file that gets its name when it is
// complete), and the kind of error a call raises.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avi/AviMuxer.h"
#include "avi/Error.h"
#include "avi/FrameCompressor.h"
#include "avi/OutputFile.h"
#include "tests/support/DibFrames.h"

namespace coretest {

// The stream a writer describes: video at 25 frames a second over the
// picture's frame.
avi::StreamDescription VideoStream(int width, int height);

avi::CompressionSettings Settings(std::uint32_t quality = avi::kDefaultQuality,
                                  std::uint32_t keyFrameEvery = 0);

class CompressedFile {
  public:
    // Frames of width x height as testsupport::MovingDibFrames makes them;
    // handler 0 stores them as they come (Full Frames).
    CompressedFile(const std::string& path, int width, int height, avi::FourCc handler,
                   const avi::CompressionSettings& settings = Settings(),
                   const avi::MuxerLimits& limits = {});

    void Write(const testsupport::DibFrame& frame, std::int64_t position);
    // Stores what the compressor still holds, writes the indexes and
    // headers and puts the file under its name.
    void Finish();

  private:
    void Store(const avi::CompressedFrame& frame);

    avi::OutputFile file_;
    avi::AviMuxer muxer_;
    std::unique_ptr<avi::FrameCompressor> compressor_;
};

// Writes frames at positions 0, 1, 2, ... and finishes the file.
void WriteCompressed(const std::string& path, const std::vector<testsupport::DibFrame>& frames,
                     int width, int height, avi::FourCc handler,
                     const avi::CompressionSettings& settings = Settings(),
                     const avi::MuxerLimits& limits = {});

// Runs body and returns the kind of the avi::Error it raised, nothing when
// it raised none.
std::optional<avi::ErrorKind> KindRaised(const std::function<void()>& body);

}  // namespace coretest
