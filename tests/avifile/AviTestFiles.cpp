/*
 * Builds the test pictures and stream records, and drives the writer module's call sequence
 * against the library. DibHeader sizes a 24-bit uncompressed picture from its padded rows, and
 * MakeFrames pairs that header with the moving frames. WriteAvi opens the file, creates a raw
 * stream, wraps it in a compressing stream, sets the format on the compressing stream and writes
 * each frame. Each step runs only while every earlier one succeeded. The raw stream, then the
 * compressed stream, then the file are released, and AVIFileExit balances AVIFileInit on every
 * path.
 */
#include "AviTestFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace avitest {

std::uint32_t DibRowBytes(int width) {
    return testsupport::DibRowBytes(width);
}

BITMAPINFOHEADER DibHeader(int width, int height) {
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Each frame buffer must hold exactly this many bytes: padded row bytes times the row count.
    header.biSizeImage = DibRowBytes(width) * static_cast<std::uint32_t>(height);
    return header;
}

DibFrames MakeFrames(int width, int height, int count) {
    return {DibHeader(width, height), testsupport::MovingDibFrames(width, height, count)};
}

AVISTREAMINFOA WriterStreamInfo(int width, int height) {
    AVISTREAMINFOA info{};
    info.fccType = mmioStringToFOURCCA("vids", 0);
    info.dwScale = 1;
    info.dwRate = 25;
    SetRect(&info.rcFrame, 0, 0, width, height);
    return info;
}

AVICOMPRESSOPTIONS Options(FOURCC handler, DWORD quality, DWORD keyFrameEvery,
                           DWORD bytesPerSecond) {
    AVICOMPRESSOPTIONS options{};
    options.fccType = mmioStringToFOURCCA("vids", 0);
    options.fccHandler = handler;
    options.dwQuality = quality;
    options.dwKeyFrameEvery = keyFrameEvery;
    options.dwBytesPerSecond = bytesPerSecond;
    // The optional flags follow the arguments, so the defaults (0, 0) leave only
    // AVICOMPRESSF_VALID, while keyFrameEvery 5 also sets AVICOMPRESSF_KEYFRAMES.
    options.dwFlags = AVICOMPRESSF_VALID | (keyFrameEvery > 0 ? AVICOMPRESSF_KEYFRAMES : 0) |
                      (bytesPerSecond > 0 ? AVICOMPRESSF_DATARATE : 0);
    return options;
}

HRESULT WriteAvi(const std::string& path, const DibFrames& frames,
                 const AVICOMPRESSOPTIONS& options) {
    return WriteAvi(path, frames, options,
                    WriterStreamInfo(frames.header.biWidth, frames.header.biHeight));
}

HRESULT WriteAvi(const std::string& path, const DibFrames& frames,
                 const AVICOMPRESSOPTIONS& options, const AVISTREAMINFOA& streamInfo) {
    AVIFileInit();
    PAVIFILE file = nullptr;
    HRESULT result =
        AVIFileOpenA(&file, path.c_str(), OF_WRITE | OF_SHARE_EXCLUSIVE | OF_CREATE, nullptr);
    EXPECT_EQ(result, AVIERR_OK) << "open " << path;
    // No file was opened, so nothing is released; only Init is balanced before returning.
    if (result != AVIERR_OK) {
        AVIFileExit();
        return result;
    }
    AVISTREAMINFOA info = streamInfo;
    PAVISTREAM raw = nullptr;
    PAVISTREAM compressed = nullptr;
    result = AVIFileCreateStreamA(file, &raw, &info);
    EXPECT_EQ(result, AVIERR_OK) << "create stream";
    if (result == AVIERR_OK) {
        result = AVIMakeCompressedStream(&compressed, raw, &options, nullptr);
        EXPECT_EQ(result, AVIERR_OK) << "make compressed stream";
    }
    if (result == AVIERR_OK) {
        result = AVIStreamSetFormat(compressed, 0, &frames.header, sizeof frames.header);
        EXPECT_EQ(result, AVIERR_OK) << "set format";
    }
    // Frame i goes to position i, and the loop stops at the first failed write.
    for (std::size_t i = 0; result == AVIERR_OK && i < frames.frames.size(); ++i) {
        LONG samples = 0;
        LONG bytes = 0;
        result = AVIStreamWrite(compressed, static_cast<LONG>(i), 1, frames.frames[i].data(),
                                static_cast<LONG>(frames.frames[i].size()), 0, &samples, &bytes);
        EXPECT_EQ(result, AVIERR_OK) << "write frame " << i;
    }
    // Streams are released even after a failure; a null stream is one that was never created.
    if (raw != nullptr) {
        AVIStreamRelease(raw);
    }
    if (compressed != nullptr) {
        AVIStreamRelease(compressed);
    }
    const HRESULT released = AVIFileRelease(file);
    AVIFileExit();
    // An earlier failure takes precedence; otherwise the file's release decides, since completing
    // the file can still fail there.
    return result != AVIERR_OK ? result : released;
}

}  // namespace avitest
