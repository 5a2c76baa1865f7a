// Shared pieces of the AVI library tests: a scratch folder, test pictures as
// 24-bit bottom-up DIBs, and the call sequence the writer module uses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/avifile/AviFile.h"
#include "platform/gdi/Gdi.h"
#include "tests/support/DibFrames.h"
#include "tests/support/TestFiles.h"

namespace avitest {

using testsupport::ScratchFolder;

struct DibFrames {
    BITMAPINFOHEADER header;
    std::vector<std::vector<std::uint8_t>> frames;  // biSizeImage bytes each
};

std::uint32_t DibRowBytes(int width);
BITMAPINFOHEADER DibHeader(int width, int height);

// testsupport::MovingDibFrames with their header.
DibFrames MakeFrames(int width, int height, int count);

// The stream description the writer module hands over: vids, 25/1, frame
// rectangle of the picture, everything else zero.
AVISTREAMINFOA WriterStreamInfo(int width, int height);

AVICOMPRESSOPTIONS Options(FOURCC handler, DWORD quality = 7500, DWORD keyFrameEvery = 0,
                           DWORD bytesPerSecond = 0);

// Writes frames at positions 0, 1, 2, ... through a compressing stream in
// the writer module's order (raw stream, compressed stream, file released in
// that order) and returns the result of the file's release. Any earlier
// failure is reported as a gtest failure and returned.
HRESULT WriteAvi(const std::string& path, const DibFrames& frames,
                 const AVICOMPRESSOPTIONS& options);
// The same with a stream description of the test's own (another frame rate).
HRESULT WriteAvi(const std::string& path, const DibFrames& frames,
                 const AVICOMPRESSOPTIONS& options, const AVISTREAMINFOA& info);

}  // namespace avitest
