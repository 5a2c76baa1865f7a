// Pictures for the benchmarks at any frame size: the presets at their own
// size as they are, and enlarged for the larger frames with a fine grain
// over them. An enlargement alone would be smoother than a photograph of
// that size, and the lossless compressors would find it unduly cheap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace benchpictures {

// An uncompressed picture, top row first: rows of blue, green, red bytes
// (24 bits) or of indices into colours (8 bits), each padded to 4 bytes as
// in a BMP file.
struct Picture {
    int width = 0;
    int height = 0;
    int bitCount = 24;
    std::vector<RGBQUAD> colours;  // 8 bits only
    std::size_t stride = 0;
    std::vector<std::uint8_t> rows;

    std::uint8_t* Row(int fromTop) {
        return rows.data() + static_cast<std::size_t>(fromTop) * stride;
    }
    const std::uint8_t* Row(int fromTop) const {
        return rows.data() + static_cast<std::size_t>(fromTop) * stride;
    }
};

// A BMP file of 8 or 24 bits, uncompressed. Raises Exception for anything
// else.
Picture ReadBmpPicture(const std::string& path);

// The picture itself at its own size. Otherwise enlarged (or reduced)
// bilinearly, with a grain of at most 4 levels that depends only on the
// position; 8-bit pictures are filtered through their indices when the
// table is the plain grey ramp, and take the nearest pixel otherwise.
Picture ScaledTo(const Picture& picture, int width, int height);

// The picture as a BMP file, bottom row first as most files have it.
std::vector<std::byte> BmpFileOf(const Picture& picture);

}  // namespace benchpictures
