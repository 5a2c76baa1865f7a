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

int MacroblockRows(int height) {
    return (height + kMacroblock - 1) / kMacroblock;
}

std::int64_t CeilDiv(std::int64_t value, std::int64_t divisor) {
    return (value + divisor - 1) / divisor;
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

}  // namespace avi
