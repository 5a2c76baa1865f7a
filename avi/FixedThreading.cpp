#include "FixedThreading.h"

#include <algorithm>
#include <cstdint>

namespace avi {
namespace {

constexpr int kMacroblock = 16;

// Slices cost a little compression each (at 384 x 288, 4 slices 0.3 %, 24
// slices 1.4 % more bytes than one); from about 65,000 pixels on they cost
// next to nothing, and more of them only spread the work further.
constexpr std::int64_t kPixelsPerFfv1Slice = 256 * 256;
constexpr std::int64_t kFewestFfv1Slices = 4;
constexpr std::int64_t kMostFfv1Slices = 32;
// libavcodec's FFV1 encoder lays slices out as rows x columns with
// rows <= columns < 2 x rows and fewer than 32 rows, each slice at most
// (8 << 24) / 27 pixels of 8-bit RGB (three planes of 9-bit samples).
constexpr int kFfv1RowLimit = 32;
constexpr std::int64_t kLargestFfv1Slice = (std::int64_t{8} << 24) / 27;

// A resynchronisation marker and header per slice: about 7 bytes a frame,
// and no change in quality that a decoder shows.
constexpr int kMpeg4RowsPerSlice = 6;
constexpr int kMostMpeg4Slices = 16;

// x264's frame threads: they gain speed up to about 16 on 15 CPUs and
// cost none on 2 (1280 x 720 and 1920 x 1080, against x264's own count of
// one and a half per CPU), and x264 itself finds more than one per two
// macroblock rows useless. Each holds frames of its own: from 3840 x 2160
// on, their number shrinks so that the frames in flight stay within what
// 16 of that size take (some 1.2 GB there).
constexpr int kMostX264Threads = 16;
constexpr std::int64_t kX264PixelsInFlight = std::int64_t{kMostX264Threads} * 3840 * 2160;

// Cinepak: libavcodec's encoder bounds a strip by a 12-byte header, two
// full codebooks of 256 six-byte entries with their chunk headers and
// flags, and at most 4 bytes and 2 flag bits per 4 x 4 block; some readers
// take a strip's size as 16 bits, so each strip stays under 64 KB. Strips
// are at most 32, and at least 4 rows high.
constexpr std::int64_t kCinepakStripOverhead = 12 + 3 * 4 + 2 * 6 * 256 + 2 * 256 / 8;
constexpr std::int64_t kLargestCinepakStrip = 0xFFFF;
constexpr int kCinepakBlock = 4;
constexpr int kMostCinepakStrips = 32;

int MacroblockRows(int height) {
    return (height + kMacroblock - 1) / kMacroblock;
}

std::int64_t CeilDiv(std::int64_t value, std::int64_t divisor) {
    return (value + divisor - 1) / divisor;
}

// The encoder's strip layout: strip i ends at the multiple of 4 at or
// after height * i / count.
int TallestCinepakStrip(int height, int count) {
    int tallest = 0;
    for (int strip = 1, top = 0; top < height; ++strip) {
        int bottom = height * strip / count;
        bottom += (kCinepakBlock - bottom % kCinepakBlock) % kCinepakBlock;
        tallest = std::max(tallest, bottom - top);
        top = bottom;
    }
    return tallest;
}

std::int64_t LargestCinepakStripBytes(int width, int stripHeight) {
    const std::int64_t blocks = std::int64_t{width / kCinepakBlock} * (stripHeight / kCinepakBlock);
    return kCinepakStripOverhead + 4 * blocks + CeilDiv(blocks, 16) * 4;
}

}  // namespace

int Ffv1SliceCount(int width, int height) {
    const std::int64_t pixels = std::int64_t{width} * height;
    const std::int64_t wanted =
        std::clamp(CeilDiv(pixels, kPixelsPerFfv1Slice), kFewestFfv1Slices, kMostFfv1Slices);
    // The encoder's own order, so that the grid it finds for the count is
    // this one or an earlier one that fits as well.
    for (int rows = 2; rows < kFfv1RowLimit; ++rows) {
        for (int columns = rows; columns < 2 * rows; ++columns) {
            const bool fits = columns <= width && rows <= height &&
                              CeilDiv(width, columns) * CeilDiv(height, rows) <= kLargestFfv1Slice;
            if (fits && rows * columns >= wanted) {
                return rows * columns;
            }
        }
    }
    return 0;
}

int Mpeg4SliceCount(int, int height) {
    const int rows = MacroblockRows(height);
    return std::clamp((rows + kMpeg4RowsPerSlice - 1) / kMpeg4RowsPerSlice, 1, kMostMpeg4Slices);
}

int X264ThreadCount(int width, int height) {
    const std::int64_t pixels = std::max<std::int64_t>(std::int64_t{width} * height, 1);
    const std::int64_t byMemory = kX264PixelsInFlight / pixels;
    const std::int64_t byRows = MacroblockRows(height) / 2;
    return static_cast<int>(
        std::clamp<std::int64_t>(std::min(byMemory, byRows), 1, kMostX264Threads));
}

int CinepakStripCount(int width, int height) {
    const int most = std::clamp(height / kCinepakBlock, 1, kMostCinepakStrips);
    int count = 1;
    while (count < most && LargestCinepakStripBytes(width, TallestCinepakStrip(height, count)) >
                               kLargestCinepakStrip) {
        ++count;
    }
    return count;
}

}  // namespace avi
