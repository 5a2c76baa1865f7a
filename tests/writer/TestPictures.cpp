#include "tests/writer/TestPictures.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace writertest {
namespace {

void PutU16(std::vector<std::byte>& out, std::uint32_t value) {
    out.push_back(static_cast<std::byte>(value & 0xFF));
    out.push_back(static_cast<std::byte>((value >> 8) & 0xFF));
}

void PutU32(std::vector<std::byte>& out, std::uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

std::size_t PaddedRow(int width, int bytesPerPixel) {
    return (static_cast<std::size_t>(width) * bytesPerPixel + 3) / 4 * 4;
}

// A standard BMP file: file header, 40-byte info header, optional grey
// table, bottom-up rows padded to four bytes.
std::vector<std::byte> EncodeBmp(const testsupport::BgrImage& image, bool eightBit) {
    const int bytesPerPixel = eightBit ? 1 : 3;
    const std::size_t row = PaddedRow(image.width, bytesPerPixel);
    const std::uint32_t tableBytes = eightBit ? 1024 : 0;
    const std::uint32_t imageBytes = static_cast<std::uint32_t>(row * image.height);
    const std::uint32_t offset = 14 + 40 + tableBytes;

    std::vector<std::byte> out;
    out.push_back(std::byte{'B'});
    out.push_back(std::byte{'M'});
    PutU32(out, offset + imageBytes);
    PutU32(out, 0);
    PutU32(out, offset);
    PutU32(out, 40);
    PutU32(out, static_cast<std::uint32_t>(image.width));
    PutU32(out, static_cast<std::uint32_t>(image.height));
    PutU16(out, 1);
    PutU16(out, eightBit ? 8 : 24);
    PutU32(out, 0);  // BI_RGB
    PutU32(out, imageBytes);
    PutU32(out, 2835);
    PutU32(out, 2835);
    PutU32(out, eightBit ? 256 : 0);
    PutU32(out, 0);
    for (std::uint32_t i = 0; i < tableBytes / 4; ++i) {
        for (int channel = 0; channel < 3; ++channel) {
            out.push_back(static_cast<std::byte>(i));
        }
        out.push_back(std::byte{0});
    }
    for (int y = image.height - 1; y >= 0; --y) {
        std::size_t written = 0;
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* pixel = image.Pixel(x, y);
            if (eightBit) {
                out.push_back(static_cast<std::byte>(pixel[0]));
                written += 1;
            } else {
                for (int channel = 0; channel < 3; ++channel) {
                    out.push_back(static_cast<std::byte>(pixel[channel]));
                }
                written += 3;
            }
        }
        out.resize(out.size() + (row - written), std::byte{0});
    }
    return out;
}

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
            const auto grey = static_cast<std::uint8_t>((x * 7 + y * 3) ^ (seed * 55));
            std::fill_n(image.Pixel(x, y), 3, grey);
        }
    }
    return image;
}

std::unique_ptr<TBitmap> MakeBitmap(const testsupport::BgrImage& image, bool eightBit) {
    const std::vector<std::byte> bmp = EncodeBmp(image, eightBit);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromMemory(std::span<const std::byte>(bmp));
    return bitmap;
}

testsupport::BgrImage WhiteImage(int width, int height) {
    testsupport::BgrImage image = Blank(width, height);
    std::fill(image.pixels.begin(), image.pixels.end(), std::uint8_t{255});
    return image;
}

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
