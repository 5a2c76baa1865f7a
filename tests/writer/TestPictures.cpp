/*
 * Builds the test pictures as BGR byte buffers, where every pixel is worked out from its x, y and
 * a seed, and turns them into toolkit bitmaps. MakeBitmap encodes a picture as BMP bytes with
 * EncodeBmp and then loads those bytes, so the bitmap goes through the same BMP reading path as a
 * real file. The 8-bit path keeps one byte per pixel and relies on the picture being grey.
 * WhiteImage and DrawnOver build the frames the writer is expected to produce, copying a picture
 * over a white background.
 */
#include "tests/writer/TestPictures.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "platform/vcl/BmpFile.h"

namespace writertest {
namespace {

// The table is built once, on the first call, by the lambda that initialises the function-local
// static. Entry i has blue, green and red all equal to i, so index 90 shows as grey level 90.
const std::array<RGBQUAD, 256>& GreyTable() {
    static const std::array<RGBQUAD, 256> greys = [] {
        std::array<RGBQUAD, 256> table{};
        for (std::size_t i = 0; i < table.size(); ++i) {
            const auto level = static_cast<BYTE>(i);
            table[i] = RGBQUAD{level, level, level, 0};
        }
        return table;
    }();
    return greys;
}

// A standard bottom-up BMP file: 24 bits, or 8 bits with a grey table whose
// indices are the pictures' blue values.
std::vector<std::byte> EncodeTestBmp(const testsupport::BgrImage& image, bool eightBit) {
    constexpr std::int32_t kPixelsPerMetre = 2835;
    if (!eightBit) {
        // The picture's own buffer is passed directly, with each row packed at width * 3 bytes.
        return EncodeBmp({.width = image.width,
                          .height = image.height,
                          .bitCount = 24,
                          .colours = {},
                          .topRow = image.pixels.data(),
                          .stride = static_cast<std::size_t>(image.width) * 3,
                          .topRowFirst = false,
                          .pixelsPerMetre = kPixelsPerMetre});
    }
    // Only the first byte of each pixel, its blue value, is kept as that pixel's index. A grey
    // pixel (90, 90, 90) becomes index 90, which GreyTable maps back to (90, 90, 90). Green and
    // red are dropped, so a picture that is not grey would lose colour here.
    std::vector<std::uint8_t> indices;
    indices.reserve(image.pixels.size() / 3);
    for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
        indices.push_back(image.pixels[i]);
    }
    return EncodeBmp({.width = image.width,
                      .height = image.height,
                      .bitCount = 8,
                      .colours = GreyTable(),
                      .topRow = indices.data(),
                      .stride = static_cast<std::size_t>(image.width),
                      .topRowFirst = false,
                      .pixelsPerMetre = kPixelsPerMetre});
}

// The result is black, with width * height * 3 zero bytes, and the pattern functions overwrite it.
testsupport::BgrImage Blank(int width, int height) {
    testsupport::BgrImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height * 3, 0);
    return image;
}

}  // namespace

testsupport::BgrImage ColourPattern(int width, int height, int seed) {
    testsupport::BgrImage image = Blank(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = image.Pixel(x, y);
            // Each channel mixes x, y and seed in its own way, and the cast wraps the value modulo
            // 256. For example, x = 100 with seed 0 gives blue 300, which wraps to 44.
            pixel[0] = static_cast<std::uint8_t>(x * 3 + seed * 40);
            pixel[1] = static_cast<std::uint8_t>(y * 5 + seed * 17);
            pixel[2] = static_cast<std::uint8_t>((x ^ y) + seed * 90);
        }
    }
    return image;
}

testsupport::BgrImage GreyPattern(int width, int height, int seed) {
    testsupport::BgrImage image = Blank(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The grey level is (x*7 + y*3) XOR (seed*55), cut to 8 bits. For x = 1, y = 2 and
            // seed 0 it is 13. The same value goes into all three channels, which keeps the
            // picture grey as the 8-bit path of MakeBitmap needs.
            const auto grey = static_cast<std::uint8_t>((x * 7 + y * 3) ^ (seed * 55));
            std::fill_n(image.Pixel(x, y), 3, grey);
        }
    }
    return image;
}

std::unique_ptr<TBitmap> MakeBitmap(const testsupport::BgrImage& image, bool eightBit) {
    const std::vector<std::byte> bmp = EncodeTestBmp(image, eightBit);
    auto bitmap = std::make_unique<TBitmap>();
    // The span views bmp, which stays alive until this function returns.
    bitmap->LoadFromMemory(std::span<const std::byte>(bmp));
    return bitmap;
}

testsupport::BgrImage WhiteImage(int width, int height) {
    testsupport::BgrImage image = Blank(width, height);
    std::fill(image.pixels.begin(), image.pixels.end(), std::uint8_t{255});
    return image;
}

// The copy of frame keeps its own pixels wherever image does not reach. Only the overlap is
// copied, one row at a time. A 400 x 300 frame with a 350 x 262 image copies 262 rows of 1050
// bytes each, and an image larger than the frame is clipped to the frame's size.
testsupport::BgrImage DrawnOver(const testsupport::BgrImage& frame,
                                const testsupport::BgrImage& image) {
    testsupport::BgrImage result = frame;
    const int width = std::min(frame.width, image.width);
    const int height = std::min(frame.height, image.height);
    for (int y = 0; y < height; ++y) {
        std::copy_n(image.Pixel(0, y), width * 3, result.Pixel(0, y));
    }
    return result;
}

}  // namespace writertest
