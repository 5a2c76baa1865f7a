#include "AviTestFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace avitest {

std::uint32_t DibRowBytes(int width) {
    return (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
}

BITMAPINFOHEADER DibHeader(int width, int height) {
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = DibRowBytes(width) * static_cast<std::uint32_t>(height);
    return header;
}

DibFrames MakeFrames(int width, int height, int count) {
    DibFrames result{DibHeader(width, height), {}};
    const std::uint32_t rowBytes = DibRowBytes(width);
    for (int index = 0; index < count; ++index) {
        std::vector<std::uint8_t> frame(result.header.biSizeImage, 0xA5);
        const int squareX = (index * 3) % std::max(1, width - width / 4);
        for (int row = 0; row < height; ++row) {
            const int y = height - 1 - row;  // bottom-up: stored row 0 is the picture's last
            std::uint8_t* line = frame.data() + static_cast<std::size_t>(row) * rowBytes;
            for (int x = 0; x < width; ++x) {
                std::uint8_t* pixel = line + static_cast<std::size_t>(x) * 3;
                pixel[0] = static_cast<std::uint8_t>(255 * x / std::max(1, width - 1));   // blue
                pixel[1] = static_cast<std::uint8_t>(255 * y / std::max(1, height - 1));  // green
                pixel[2] = static_cast<std::uint8_t>((x + y + 4 * index) % 256);          // red
                const bool inSquare = x >= squareX && x < squareX + width / 4 && y >= height / 3 &&
                                      y < height / 3 + height / 4;
                if (inSquare) {
                    pixel[0] = pixel[1] = pixel[2] = 240;
                }
                if (y > height * 3 / 4 && (x / 2) % 2 == 0) {
                    // Fine dark stripes near the bottom: detail in brightness,
                    // which every codec keeps at full resolution.
                    pixel[0] /= 2;
                    pixel[1] /= 2;
                    pixel[2] /= 2;
                }
            }
        }
        result.frames.push_back(std::move(frame));
    }
    return result;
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
    for (std::size_t i = 0; result == AVIERR_OK && i < frames.frames.size(); ++i) {
        LONG samples = 0;
        LONG bytes = 0;
        result = AVIStreamWrite(compressed, static_cast<LONG>(i), 1, frames.frames[i].data(),
                                static_cast<LONG>(frames.frames[i].size()), 0, &samples, &bytes);
        EXPECT_EQ(result, AVIERR_OK) << "write frame " << i;
    }
    if (raw != nullptr) {
        AVIStreamRelease(raw);
    }
    if (compressed != nullptr) {
        AVIStreamRelease(compressed);
    }
    const HRESULT released = AVIFileRelease(file);
    AVIFileExit();
    return result != AVIERR_OK ? result : released;
}

}  // namespace avitest
