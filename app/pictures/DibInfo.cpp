/*
 * Builds the BITMAPINFO bytes for uncompressed rows: a header whose image size follows from the
 * padded stride, then the colour table copied right after it.
 */
#include "DibInfo.h"

#include <cstdlib>
#include <cstring>

std::size_t DibStride(int width, int bitCount) {
    // Bits are rounded up to whole 32-bit words: 3 pixels at 8 bits are 24 bits, giving 4 bytes; 9
    // pixels at 4 bits are 36 bits, giving 8.
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32 * 4;
}

std::vector<std::uint8_t> DibInfo(int width, int height, int bitCount,
                                  const std::vector<RGBQUAD>& colours) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bitCount);
    header.biCompression = BI_RGB;
    // abs because a top-first height is negative; the image size is the same in either row order.
    header.biSizeImage = static_cast<DWORD>(DibStride(width, bitCount) * std::abs(height));
    header.biClrUsed = static_cast<DWORD>(colours.size());
    std::vector<std::uint8_t> info(sizeof header + colours.size() * sizeof(RGBQUAD));
    std::memcpy(info.data(), &header, sizeof header);
    if (!colours.empty()) {
        std::memcpy(info.data() + sizeof header, colours.data(), colours.size() * sizeof(RGBQUAD));
    }
    return info;
}

std::vector<RGBQUAD> GreyLevels() {
    std::vector<RGBQUAD> colours(256);
    for (int i = 0; i < 256; ++i) {
        const auto level = static_cast<BYTE>(i);
        // RGBQUAD's fields run blue, green, red, reserved; equal levels make every entry a grey.
        colours[i] = RGBQUAD{level, level, level, 0};
    }
    return colours;
}
