/*
 * Reads uncompressed 8- or 24-bit BMPs into top-down Picture rows, resizes them, and encodes them
 * back as BMP files through the program's BMP parser and encoder. ScaledTo chooses between two
 * resizers. One is a bilinear filter in 8.8 fixed point with a position-only grain added. The
 * other copies the nearest pixel, for palette pictures whose indices have no order. Both take
 * their sampling grid from SourcePosition. Every Picture here is built by Blank, which keeps
 * stride and row storage consistent with what Row expects.
 */
#include "bench/BenchPictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>

#include "platform/vcl/BmpFile.h"
#include "platform/vcl/Exceptions.h"

namespace benchpictures {
namespace {

std::size_t StrideOf(int width, int bitCount) {
    // Bits per row rounded up to a multiple of 32, in bytes: width 350 at 24 bits is 8400 bits,
    // and (8400 + 31) / 32 * 4 = 1052 bytes.
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32 * 4;
}

Picture Blank(int width, int height, int bitCount, std::vector<RGBQUAD> colours) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.bitCount = bitCount;
    picture.colours = std::move(colours);
    picture.stride = StrideOf(width, bitCount);
    // Rows start zeroed, so the padding bytes at the end of each row are written as zeros.
    picture.rows.assign(picture.stride * static_cast<std::size_t>(height), 0);
    return picture;
}

bool PlainGreyRamp(const std::vector<RGBQUAD>& colours) {
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const RGBQUAD& entry = colours[i];
        // Comparing a byte with an index of 256 or more can never match, so any table longer than
        // 256 entries fails here.
        if (entry.rgbRed != i || entry.rgbGreen != i || entry.rgbBlue != i) {
            return false;
        }
    }
    // A shorter table that matches as far as it goes still fails here, and so does an empty one.
    return colours.size() == 256;
}

// -4 to 4, from the position alone: the same grain on every picture, so
// that it does not move from one frame to the next.
int Grain(int x, int y, int channel) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^
                      static_cast<std::uint32_t>(y) * 0x85EBCA77u ^
                      static_cast<std::uint32_t>(channel) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return static_cast<int>(h % 9) - 4;
}

// Where target pixel i of a run of `to` falls in a run of `from`, in
// 1/256 of a pixel, pixel centres matched.
int SourcePosition(int i, int from, int to) {
    // Enlarging a run of 384 to 768: i = 0 gives 0.5 * 384 / 768 - 0.5 = -0.25, clamped to 0, and
    // i = 1 gives 0.25, returned as 64. The clamp keeps edge pixels inside the source.
    const double position = (i + 0.5) * from / to - 0.5;
    return static_cast<int>(std::lround(std::clamp(position, 0.0, from - 1.0) * 256));
}

Picture Bilinear(const Picture& from, int width, int height) {
    Picture to = Blank(width, height, from.bitCount, from.colours);
    const int channels = from.bitCount / 8;
    for (int y = 0; y < height; ++y) {
        const int sy = SourcePosition(y, from.height, height);
        const int y0 = sy >> 8;
        // At the last source row y1 equals y0, so the weight fy falls on the same row twice and no
        // row past the end is read.
        const int y1 = std::min(y0 + 1, from.height - 1);
        const int fy = sy & 0xFF;
        const std::uint8_t* top = from.Row(y0);
        const std::uint8_t* bottom = from.Row(y1);
        std::uint8_t* out = to.Row(y);
        for (int x = 0; x < width; ++x) {
            const int sx = SourcePosition(x, from.width, width);
            const int x0 = sx >> 8;
            const int x1 = std::min(x0 + 1, from.width - 1);
            const int fx = sx & 0xFF;
            for (int c = 0; c < channels; ++c) {
                const int upper = top[x0 * channels + c] * (256 - fx) + top[x1 * channels + c] * fx;
                const int lower =
                    bottom[x0 * channels + c] * (256 - fx) + bottom[x1 * channels + c] * fx;
                // Each product carries two 8-bit weights, a factor of 65536, and adding 1 << 15
                // rounds before the shift. With all four samples at 100, upper and lower are 25600
                // and the value is (6553600 + 32768) >> 16 = 100.
                const int value = (upper * (256 - fy) + lower * fy + (1 << 15)) >> 16;
                out[x * channels + c] =
                    static_cast<std::uint8_t>(std::clamp(value + Grain(x, y, c), 0, 255));
            }
        }
    }
    return to;
}

Picture Nearest(const Picture& from, int width, int height) {
    Picture to = Blank(width, height, from.bitCount, from.colours);
    const int channels = from.bitCount / 8;
    for (int y = 0; y < height; ++y) {
        // Adding 128, half a pixel in 1/256, rounds to the nearest row. A clamped position of
        // (from - 1) * 256 still gives from - 1, so reads stay inside the source.
        const std::uint8_t* in = from.Row((SourcePosition(y, from.height, height) + 128) >> 8);
        std::uint8_t* out = to.Row(y);
        for (int x = 0; x < width; ++x) {
            const int sx = (SourcePosition(x, from.width, width) + 128) >> 8;
            std::memcpy(out + x * channels, in + sx * channels, static_cast<std::size_t>(channels));
        }
    }
    return to;
}

}  // namespace

Picture ReadBmpPicture(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw Exception("Cannot open " + path);
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    const DibImage image = ParseBmp(std::as_bytes(std::span(bytes)));
    BITMAPINFOHEADER header{};
    std::memcpy(&header, image.infoBytes.data(), sizeof header);
    if ((header.biBitCount != 8 && header.biBitCount != 24) || header.biCompression != BI_RGB) {
        throw Exception(path + " is not an uncompressed BMP of 8 or 24 bits");
    }
    const std::span<const std::uint8_t> table = image.Info().subspan(sizeof header);
    std::vector<RGBQUAD> colours(table.size() / sizeof(RGBQUAD));
    std::memcpy(colours.data(), table.data(), colours.size() * sizeof(RGBQUAD));
    Picture picture =
        Blank(header.biWidth, std::abs(header.biHeight), header.biBitCount, std::move(colours));
    const auto* pixels = reinterpret_cast<const std::uint8_t*>(image.pixels.data());
    for (int y = 0; y < picture.height; ++y) {
        // A positive height means the file stores the bottom row first, so top row y comes from
        // stored row height - 1 - y.
        const int stored = header.biHeight > 0 ? picture.height - 1 - y : y;
        std::memcpy(picture.Row(y), pixels + static_cast<std::size_t>(stored) * picture.stride,
                    picture.stride);
    }
    return picture;
}

Picture ScaledTo(const Picture& picture, int width, int height) {
    if (width == picture.width && height == picture.height) {
        return picture;
    }
    // Indices of any other table carry no order, so blending them would produce unrelated colours.
    if (picture.bitCount == 8 && !PlainGreyRamp(picture.colours)) {
        return Nearest(picture, width, height);
    }
    return Bilinear(picture, width, height);
}

std::vector<std::byte> BmpFileOf(const Picture& picture) {
    return EncodeBmp({.width = picture.width,
                      .height = picture.height,
                      .bitCount = picture.bitCount,
                      .colours = picture.colours,
                      .topRow = picture.rows.data(),
                      .stride = picture.stride,
                      .topRowFirst = false,
                      .pixelsPerMetre = 0});
}

}  // namespace benchpictures
